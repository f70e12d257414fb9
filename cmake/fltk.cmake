# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# FLTK as FLTK states it: fltk-config's compile flags (include folders and definitions; FLTK
# 1.4 built with cairo needs cairo's folders too) and its link flags. Debian's FLTKConfig.cmake
# fails on Debian 12 without fluid and on Debian 13 at all, and CMake's FindFLTK fails on 13.
# Gives fltk_lib (the library) and fltk_images_lib (with its image formats, for the tests).
#
# A build for Windows may instead name FLTK_INCLUDE_DIR and FLTK_LIBRARY (what the
# cross-build of cmake/fltk-windows.cmake gives, or a prefix of one's own), or FLTK_CONFIG,
# the fltk-config of such a prefix.
set(FLTK_CONFIG "" CACHE FILEPATH "FLTK's fltk-config (empty: found on the PATH)")

add_library(fltk_lib INTERFACE)
add_library(fltk_images_lib INTERFACE)
target_link_libraries(fltk_images_lib INTERFACE fltk_lib)

if(FLTK_INCLUDE_DIR AND FLTK_LIBRARY AND NOT FLTK_CONFIG)
  target_include_directories(fltk_lib SYSTEM INTERFACE ${FLTK_INCLUDE_DIR})
  target_link_libraries(fltk_lib INTERFACE ${FLTK_LIBRARY})
  if(WIN32)
    # FLTK's headers test WIN32, which a strict -std=c++17 does not define.
    target_compile_definitions(fltk_lib INTERFACE WIN32)
    # FLTK 1.4 draws with GDI+ where it can (antialiased lines and shapes).
    target_link_libraries(fltk_lib INTERFACE comctl32 comdlg32 gdi32 gdiplus ole32 uuid winspool ws2_32)
  endif()
  set(ZORV_FLTK_VERSION "given by FLTK_INCLUDE_DIR and FLTK_LIBRARY")
  message(STATUS "FLTK: ${FLTK_LIBRARY}, headers in ${FLTK_INCLUDE_DIR}")
  return()
endif()

if(NOT FLTK_CONFIG)
  # Debian's multiarch packages name it by the target too, for cross-builds.
  find_program(zorv_fltk_config NAMES ${CMAKE_LIBRARY_ARCHITECTURE}-fltk-config fltk-config)
  set(FLTK_CONFIG "${zorv_fltk_config}")
endif()
set(zorv_no_fltk "The windowed program needs FLTK's development files: install libfltk1.4-dev (Debian 13, Ubuntu 26.04) or libfltk1.3-dev (Debian 12), or configure with -DZORV_GUI=OFF for the command line alone")
if(NOT FLTK_CONFIG)
  message(FATAL_ERROR "No FLTK found (no fltk-config on the PATH). ${zorv_no_fltk}.")
endif()

# Runs fltk-config with the arguments and puts its answer, split into a list, in `out`.
function(zorv_fltk_config out)
  execute_process(COMMAND ${FLTK_CONFIG} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE answer ERROR_VARIABLE errors
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FLTK_CONFIG} ${ARGN} failed (${status}): ${errors}${zorv_no_fltk}.")
  endif()
  separate_arguments(answer UNIX_COMMAND "${answer}")
  set(${out} "${answer}" PARENT_SCOPE)
endfunction()

zorv_fltk_config(ZORV_FLTK_VERSION --version)
if(ZORV_FLTK_VERSION VERSION_LESS 1.3.4)
  message(FATAL_ERROR "FLTK ${ZORV_FLTK_VERSION} is too old (1.3.4 or later, 1.4 included). ${zorv_no_fltk}.")
endif()
zorv_fltk_config(zorv_cxxflags --cxxflags)
zorv_fltk_config(zorv_ldflags --ldflags)
zorv_fltk_config(zorv_images_ldflags --use-images --ldflags)

# Include folders as SYSTEM ones, so that warnings in FLTK's (and cairo's) headers are not ours;
# definitions and any other flag as given.
foreach(flag IN LISTS zorv_cxxflags)
  if(flag MATCHES "^-I(.+)$")
    target_include_directories(fltk_lib SYSTEM INTERFACE ${CMAKE_MATCH_1})
  elseif(flag MATCHES "^-D(.+)$")
    target_compile_definitions(fltk_lib INTERFACE ${CMAKE_MATCH_1})
  else()
    target_compile_options(fltk_lib INTERFACE ${flag})
  endif()
endforeach()
# CMake passes -L, -l and other flags through to the linker in their order.
target_link_libraries(fltk_lib INTERFACE ${zorv_ldflags})
target_link_libraries(fltk_images_lib INTERFACE ${zorv_images_ldflags})
message(STATUS "FLTK ${ZORV_FLTK_VERSION} (${FLTK_CONFIG})")
