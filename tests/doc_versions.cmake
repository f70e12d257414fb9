# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Fails when a document a person reads names a version (0.01.20) other than the build's,
# VERSION: the version is written once, in project(), and documents that show it follow.
# Usage: cmake -DVERSION=... -DSOURCE=<tree> -P doc_versions.cmake
file(GLOB docs ${SOURCE}/README.md ${SOURCE}/docs/*.md ${SOURCE}/windows/README.txt ${SOURCE}/data/zorvsetime.1)
set(wrong "")
foreach(doc ${docs})
  file(STRINGS ${doc} lines REGEX "[0-9]+\\.[0-9][0-9]\\.[0-9][0-9]")
  foreach(line ${lines})
    string(REGEX MATCHALL "[0-9]+\\.[0-9][0-9]\\.[0-9][0-9]" found "${line}")
    foreach(v ${found})
      if(NOT v STREQUAL VERSION)
        file(RELATIVE_PATH where ${SOURCE} ${doc})
        string(APPEND wrong "\n  ${where}: ${v}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "these documents name a version other than ${VERSION}, the one in CMakeLists.txt:${wrong}")
endif()
