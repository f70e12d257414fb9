# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The hardening a distribution gives its packages, for every build from source too: PIE, a stack
# protector, fortified libc calls, read-only relocations bound at start, stack-clash and
# control-flow protection. A flag is added only when the compiler takes it and the caller's own
# flags (CFLAGS, CXXFLAGS, LDFLAGS; a package build's dpkg-buildflags) choose nothing of its kind,
# so a distribution's choice wins and nothing is given twice. ELF targets only.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)
include(CheckLinkerFlag)

set(zorv_caller_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
set(zorv_caller_link_flags "${CMAKE_EXE_LINKER_FLAGS}")

# Adds FLAG to every compile (and to links with LINK) unless the caller's flags match KIND.
# zorv_hardened tells the caller whether it was added.
function(zorv_harden kind flag)
  cmake_parse_arguments(PARSE_ARGV 2 opt "LINK" "" "")
  set(zorv_hardened OFF PARENT_SCOPE)
  if(zorv_caller_flags MATCHES "${kind}")
    return()
  endif()
  string(MAKE_C_IDENTIFIER "ZORV_HAS${flag}" var)
  check_cxx_compiler_flag("${flag}" ${var})
  if(${var})
    add_compile_options(${flag})
    if(opt_LINK)
      add_link_options(${flag})
    endif()
    set(zorv_hardened ON PARENT_SCOPE)
  endif()
endfunction()

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

zorv_harden("-f(no-)?stack-protector" -fstack-protector-strong LINK)
zorv_harden("-f(no-)?stack-clash-protection" -fstack-clash-protection)
# x86 marks its branch targets and return paths (CET); arm64 has its own branch protection.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  zorv_harden("-fcf-protection" -fcf-protection)
  # Debian 12's C start-up files (crt1.o, crti.o, crtn.o) carry no CET note, so the linker would
  # drop the program's mark although all of our code is built for it. Their code only calls and
  # returns, which a shadow stack allows; Linux enforces no indirect-branch tracking in programs.
  # That holds whoever chose the compiler flag: Debian 13's dpkg-buildflags passes it itself.
  check_linker_flag(CXX "LINKER:-z,ibt,-z,shstk" ZORV_HAS_z_cet)
  if(zorv_hardened OR zorv_caller_flags MATCHES "-fcf-protection(=full)?( |$)")
    set(zorv_cet ON)
  else()
    set(zorv_cet OFF)
  endif()
  if(zorv_cet AND ZORV_HAS_z_cet AND NOT zorv_caller_link_flags MATCHES "-z,?(ibt|shstk)")
    add_link_options(LINKER:-z,ibt,-z,shstk)
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  zorv_harden("-mbranch-protection" -mbranch-protection=standard)
endif()

# Fortify needs the optimiser (glibc warns without it), and it would hide the library calls that
# the sanitizers check themselves.
if(NOT zorv_caller_flags MATCHES "_FORTIFY_SOURCE" AND NOT ZORV_SANITIZE AND NOT ZORV_FUZZ)
  # A compiler that fortifies by itself (Ubuntu's) would warn of a second definition.
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
                      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()

foreach(zorv_z relro now)
  if(NOT zorv_caller_link_flags MATCHES "-z,?${zorv_z}")
    add_link_options(LINKER:-z,${zorv_z})
  endif()
endforeach()
