# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs zorvsetime as a desktop program (program, menu entry, icon, manual page) and
# lets CPack build a Debian package of it: `cmake --install`, `cpack -G DEB`.
include(GNUInstallDirs)

install(TARGETS zorvsetime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/zorvsetime.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/zorvsetime.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES data/icons/${size}x${size}/zorvsetime.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page carries the version, and Debian keeps manual pages compressed.
set(VERSION ${PROJECT_VERSION})
configure_file(data/zorvsetime.1 ${CMAKE_BINARY_DIR}/man/zorvsetime.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/zorvsetime.1.gz
                   COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/man/zorvsetime.1
                   DEPENDS ${CMAKE_BINARY_DIR}/man/zorvsetime.1)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/man/zorvsetime.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/zorvsetime.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvsetime)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set a uBITX transceiver's clock from this computer's UTC clock")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "zorvsetime opens the radio's USB serial (CAT) port, shows the UTC time and, at a press of
Set Time, sends the radio the second that has just begun. Its port window says what each
port is and why the radio may be missing (permission, a port another program holds).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zorvsetime developers <zorvsetime@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The runtime libraries (FLTK, X11, the C++ library) come from what the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
