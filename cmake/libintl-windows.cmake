# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# libintl for a cross-build for Windows: tools/libintl-windows builds it from Debian's gettext
# source into this build folder the first time; later runs find it there. It says in one line
# on standard error what went wrong.
execute_process(
  COMMAND sh ${PROJECT_SOURCE_DIR}/tools/libintl-windows ${CMAKE_BINARY_DIR}
  RESULT_VARIABLE zorv_intl_status
  OUTPUT_VARIABLE zorv_intl_prefix
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT zorv_intl_status EQUAL 0)
  message(FATAL_ERROR "No libintl for Windows: see the line above, or configure with -DZORV_NLS=OFF.")
endif()
set(Intl_INCLUDE_DIR ${zorv_intl_prefix}/include CACHE PATH "libintl's header folder" FORCE)
set(Intl_LIBRARY ${zorv_intl_prefix}/lib/libintl.a CACHE FILEPATH "libintl's library" FORCE)
