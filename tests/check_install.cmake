# Installs the build into a throw-away prefix (with a space in its name) and checks that a desktop
# finds there what it needs to start the program from its menu.
set(prefix "${BINARY_DIR}/install check/prefix")
file(REMOVE_RECURSE "${BINARY_DIR}/install check")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}\n${err}")
endif()

# The installed browser harvest finds its browser library: without arguments it prints its
# usage (status 2) rather than failing to start.
execute_process(COMMAND "${prefix}/bin/baobei-browser-harvest" RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "the installed baobei-browser-harvest does not start (${status}):\n${err}")
endif()

set(icon "${prefix}/share/icons/hicolor/scalable/apps/baobei-copy.svg")
set(launcher "${prefix}/share/applications/baobei-copy.desktop")
foreach(file bin/baobei-copy bin/baobei-cli bin/baobei-browser-harvest bin/baobei-vendor
             bin/baobei-rules.txt lib/baobei-copy/libbaobei_browser.so
             share/baobei-copy/translations/qtbase_zh_CN.qm)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file "${icon}" "${launcher}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The reference rules beside the programs: the catalogue's, its service's address filled in.
file(READ "${prefix}/bin/baobei-rules.txt" rules)
file(READ "${CMAKE_CURRENT_LIST_DIR}/../demo/catalogue/rules.txt" catalogue_rules)
string(REPLACE "{{base}}" "http://127.0.0.1:8765" expected_rules "${catalogue_rules}")
if(NOT rules STREQUAL expected_rules OR rules MATCHES "{{base}}")
  message(FATAL_ERROR "bin/baobei-rules.txt is not the reference rules:\n${rules}")
endif()

file(READ "${launcher}" text)
foreach(line "Exec=\"${prefix}/bin/baobei-copy\"" "Icon=${icon}" "Name=澜星淘宝宝贝复制工具")
  string(FIND "${text}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the menu entry lacks the line ${line}:\n${text}")
  endif()
endforeach()

find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND ${validate} "${launcher}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}${err}")
  endif()
endif()
file(REMOVE_RECURSE "${BINARY_DIR}/install check")
