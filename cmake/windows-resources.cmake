# SPDX-FileCopyrightText: 2026 The zorvsetime developers
# SPDX-License-Identifier: GPL-3.0-or-later

# What Explorer, the taskbar and "Apps" show of a Windows program: its icon, made at build time
# from data/icons (icotool, from icoutils), and its version record: product, version, licence.
# A manifest beside them says it runs as its caller, never asking for more.
enable_language(RC)
find_program(ZORV_ICOTOOL icotool REQUIRED)

set(zorv_icons)
foreach(size 16 24 32 48 64 128)
  list(APPEND zorv_icons ${PROJECT_SOURCE_DIR}/data/icons/${size}x${size}/zorvsetime.png)
endforeach()
set(zorv_icon_256 ${PROJECT_SOURCE_DIR}/data/icons/256x256/zorvsetime.png)
set(ZORV_ICO ${CMAKE_BINARY_DIR}/windows/zorvsetime.ico)
# The largest size stays PNG-compressed inside the .ico, as Windows Vista and later read it.
add_custom_command(OUTPUT ${ZORV_ICO}
                   COMMAND ${ZORV_ICOTOOL} -c -o ${ZORV_ICO} ${zorv_icons} -r ${zorv_icon_256}
                   DEPENDS ${zorv_icons} ${zorv_icon_256}
                   COMMENT "Making the Windows icon from data/icons")
add_custom_target(windows_icon DEPENDS ${ZORV_ICO})

# The installer's picture on its Welcome and Finish pages: the icon on a pale blue-grey,
# 164x314 as those pages show it, a 24-bit BMP without a colour table or time in it.
find_program(ZORV_CONVERT convert REQUIRED)
set(zorv_icon_128 ${PROJECT_SOURCE_DIR}/data/icons/128x128/zorvsetime.png)
set(ZORV_INSTALLER_PICTURE ${CMAKE_BINARY_DIR}/windows/installer-picture.bmp)
add_custom_command(OUTPUT ${ZORV_INSTALLER_PICTURE}
                   COMMAND ${ZORV_CONVERT} -size 164x314 "gradient:#f4f7fa-#b9c7d4" ${zorv_icon_128}
                           -gravity north -geometry +0+56 -composite -alpha off -type TrueColor
                           BMP3:${ZORV_INSTALLER_PICTURE}
                   DEPENDS ${zorv_icon_128}
                   COMMENT "Making the installer's picture from data/icons" VERBATIM)
add_custom_target(windows_installer_picture DEPENDS ${ZORV_INSTALLER_PICTURE})

# The resource record's version is four numbers: 0.01.20 is 0,1,20,0.
math(EXPR ZORV_VERSION_MAJOR "${PROJECT_VERSION_MAJOR}")
math(EXPR ZORV_VERSION_MINOR "${PROJECT_VERSION_MINOR}")
math(EXPR ZORV_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
set(ZORV_MANIFEST ${CMAKE_BINARY_DIR}/windows/zorvsetime.manifest)
configure_file(${PROJECT_SOURCE_DIR}/windows/zorvsetime.manifest.in ${ZORV_MANIFEST} @ONLY)

# Gives `target` the icon, the manifest and a version record whose description (what Task
# Manager and Explorer call the program) is `description`.
function(zorv_windows_resources target description)
  get_target_property(name ${target} OUTPUT_NAME)
  get_target_property(suffix ${target} SUFFIX)
  if(NOT name)
    set(name ${target})
  endif()
  if(NOT suffix)
    set(suffix .exe)
  endif()
  set(ZORV_FILE_NAME ${name}${suffix})
  set(ZORV_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/windows/zorvsetime.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ZORV_ICO};${ZORV_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} windows_icon)
endfunction()
