# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A system without FLTK: configuring says which package to install and how to build the command
# line alone, and the command line alone then configures. fltk-config is hidden by ignoring the
# folders of the system's programs; the compilers and the build tool are named.
# Usage: cmake -DSOURCE=<tree> -DWORK=<folder> -DCC=... -DCXX=... -DGENERATOR=... -DMAKE=...
#        -P configure_without_fltk.cmake
set(hidden "-DCMAKE_IGNORE_PATH=/usr/local/bin\;/usr/bin\;/bin\;/usr/local/sbin\;/usr/sbin\;/sbin"
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_MAKE_PROGRAM=${MAKE} -G ${GENERATOR}
    -DZORV_TESTS=OFF)
foreach(gui ON OFF)
  file(REMOVE_RECURSE ${WORK}/gui-${gui})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/gui-${gui} ${hidden} -DZORV_GUI=${gui}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${err}")
  if(gui AND (status EQUAL 0 OR NOT said MATCHES "No FLTK found.*install libfltk1.4-dev.*or libfltk1.3-dev.*-DZORV_GUI=OFF"))
    message(FATAL_ERROR "without FLTK, configuring gave ${status} and did not say what to install:\n${err}")
  endif()
  if(NOT gui AND NOT status EQUAL 0)
    message(FATAL_ERROR "without FLTK, -DZORV_GUI=OFF did not configure (${status}):\n${err}")
  endif()
  file(REMOVE_RECURSE ${WORK}/gui-${gui})
endforeach()
