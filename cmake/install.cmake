# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs zorvsetime as a desktop program (program, menu entry, software-centre metadata,
# icon, manual page): `cmake --install`, and the Debian package's build (debian/).
include(GNUInstallDirs)

install(TARGETS zorvsetime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/zorvsetime.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Software centres find the metadata under its component id.
file(STRINGS data/zorvsetime.metainfo.xml zorv_appstream_id REGEX "<id>.*</id>")
string(REGEX REPLACE ".*<id>(.*)</id>.*" "\\1" zorv_appstream_id "${zorv_appstream_id}")
install(FILES data/zorvsetime.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${zorv_appstream_id}.metainfo.xml)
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
