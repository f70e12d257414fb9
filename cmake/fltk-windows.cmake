# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# FLTK for a cross-build for Windows: tools/fltk-windows checks its source tarball and builds the
# static library into this build folder the first time; later runs find it there. It says in
# one line on standard error what is missing or wrong.
set(ZORV_FLTK_SOURCE "$ENV{ZORV_FLTK_SOURCE}" CACHE FILEPATH
    "FLTK 1.4.3's source tarball for the Windows build (empty: shared/third-party/ beside the checkout)")
set(ZORV_FLTK_SHA256 "$ENV{ZORV_FLTK_SHA256}" CACHE STRING
    "The sha256 of ZORV_FLTK_SOURCE (empty: the one of the tarball in shared/third-party/)")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ZORV_FLTK_SOURCE=${ZORV_FLTK_SOURCE} ZORV_FLTK_SHA256=${ZORV_FLTK_SHA256}
          sh ${PROJECT_SOURCE_DIR}/tools/fltk-windows ${CMAKE_BINARY_DIR}
  RESULT_VARIABLE zorv_fltk_status
  OUTPUT_VARIABLE zorv_fltk_prefix
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT zorv_fltk_status EQUAL 0)
  message(FATAL_ERROR "No FLTK for Windows: see the line above.")
endif()
set(FLTK_INCLUDE_DIR ${zorv_fltk_prefix}/include)
set(FLTK_LIBRARY ${zorv_fltk_prefix}/lib/libfltk.a)
