# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs zorvsetime as a desktop program (program, menu entry, software-centre metadata,
# icon, manual page): `cmake --install`, and the Debian package's build (debian/).
include(GNUInstallDirs)

install(TARGETS zorvsetime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# With the translations, the desktop entry, the metainfo and the polkit action carry every
# language's texts (po/CMakeLists.txt merges them into the build's data/).
set(zorv_data ${PROJECT_SOURCE_DIR}/data)
if(ZORV_TRANSLATED)
  set(zorv_data ${CMAKE_BINARY_DIR}/data)
endif()
install(FILES ${zorv_data}/zorvsetime.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Software centres find the metadata under its component id.
file(STRINGS data/zorvsetime.metainfo.xml zorv_appstream_id REGEX "<id>.*</id>")
string(REGEX REPLACE ".*<id>(.*)</id>.*" "\\1" zorv_appstream_id "${zorv_appstream_id}")
install(FILES ${zorv_data}/zorvsetime.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${zorv_appstream_id}.metainfo.xml)
install(FILES data/zorvsetime.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES data/icons/${size}x${size}/zorvsetime.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The README, and beside it the pictures it shows, where its links find them (docs/...): the
# installed copy is read without a network.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(STRINGS README.md zorv_pictures REGEX "!\\[[^]]*\\]\\(docs/[^)]*\\)")
set(zorv_picture_files "")
foreach(line ${zorv_pictures})
  string(REGEX REPLACE ".*!\\[[^]]*\\]\\((docs/[^)]*)\\).*" "\\1" picture "${line}")
  list(APPEND zorv_picture_files ${picture})
endforeach()
install(FILES ${zorv_picture_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The manual page carries the version, and Debian keeps manual pages compressed.
set(VERSION ${PROJECT_VERSION})
configure_file(data/zorvsetime.1 ${CMAKE_BINARY_DIR}/man/zorvsetime.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/zorvsetime.1.gz
                   COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/man/zorvsetime.1
                   DEPENDS ${CMAKE_BINARY_DIR}/man/zorvsetime.1)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/man/zorvsetime.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/zorvsetime.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The template service that the udev rule of `zorvsetime --auto-set on` asks for, where systemd
# finds it: the system's own unit folder for a /usr install (Debian 12 still keeps it in
# /lib), PREFIX/lib/systemd/system for another prefix. Nothing enables it.
if(NOT ZORV_SYSTEMD_UNIT_DIR)
  set(ZORV_SYSTEMD_UNIT_DIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_get_variable(zorv_unit_dir systemd systemdsystemunitdir)
    endif()
    if(zorv_unit_dir)
      set(ZORV_SYSTEMD_UNIT_DIR ${zorv_unit_dir})
    endif()
  endif()
endif()
set(ZORV_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(data/zorvsetime-set-time@.service.in ${CMAKE_BINARY_DIR}/systemd/zorvsetime-set-time@.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/systemd/zorvsetime-set-time@.service DESTINATION ${ZORV_SYSTEMD_UNIT_DIR})

# The polkit action that lets the window run `zorvsetime --auto-set` as root after an
# administrator's consent (pkexec): this program's path, and --auto-set as its first argument,
# whatever follows (on or off, the port). polkit drops a file with a comment outside its root
# element, so the file has none (.reuse/dep5 gives its licence).
configure_file(data/zorvsetime.policy.in ${CMAKE_BINARY_DIR}/polkit/invalid.example.zorvsetime.policy @ONLY)
# The same with the program's path, for the translations to be merged into.
configure_file(data/zorvsetime.policy.in ${CMAKE_BINARY_DIR}/polkit/invalid.example.zorvsetime.policy.in @ONLY)
set(zorv_policy ${CMAKE_BINARY_DIR}/polkit/invalid.example.zorvsetime.policy)
if(ZORV_TRANSLATED)
  set(zorv_policy ${CMAKE_BINARY_DIR}/data/invalid.example.zorvsetime.policy)
endif()
install(FILES ${zorv_policy} DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
