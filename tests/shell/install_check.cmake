cmake_minimum_required(VERSION 3.25)
# Installs the build into a scratch prefix and checks the Linux bundle there: the executable and the
# reaper of its tool runs, the icon in the hicolor theme and a desktop entry that validates and points
# at both.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P install_check.cmake
find_program(VALIDATE desktop-file-validate)
if(NOT VALIDATE)
  message(FATAL_ERROR "desktop-file-validate is missing (Debian package desktop-file-utils)")
endif()
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

set(entry ${PREFIX}/share/applications/com.orvane.app.desktop)
foreach(f ${PREFIX}/bin/orvane ${PREFIX}/libexec/orvane/orvane-tool-reaper ${entry}
          ${PREFIX}/share/icons/hicolor/512x512/apps/com.orvane.app.png
          ${PREFIX}/share/icons/hicolor/32x32/apps/com.orvane.app.png)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

execute_process(COMMAND ${VALIDATE} ${entry} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "the desktop entry does not validate:\n${out}")
endif()

file(STRINGS ${entry} lines)
set(want "Exec=${PREFIX}/bin/orvane" "Icon=com.orvane.app" "StartupNotify=true" "StartupWMClass=Orvane" "Name=Orvane")
foreach(line IN LISTS want)
  if(NOT line IN_LIST lines)
    message(FATAL_ERROR "the desktop entry lacks '${line}':\n${lines}")
  endif()
endforeach()
if(NOT "Categories=System;Filesystem;" IN_LIST lines)
  message(FATAL_ERROR "the desktop entry has no categories for the application menu")
endif()
file(REMOVE_RECURSE ${PREFIX})
