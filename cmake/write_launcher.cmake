# Run by the install step: writes the menu entry for the installed program into
# PREFIX/share/applications (under DESTDIR when set).

# An argument of the Exec key: quoted, with the characters reserved inside quotes escaped, and
# then the backslashes of that escaped once more as the launcher format's strings need.
function(launcher_exec_argument text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  foreach(reserved "\"" "`" "$")
    string(REPLACE "${reserved}" "\\${reserved}" text "${text}")
  endforeach()
  string(REPLACE "\\" "\\\\" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A plain string value of the launcher format.
function(launcher_value text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

launcher_exec_argument("${CMAKE_INSTALL_PREFIX}/${BAOBEI_BINDIR}/baobei-copy" BAOBEI_EXEC)
launcher_value("${CMAKE_INSTALL_PREFIX}/${BAOBEI_ICON_DIR}/${BAOBEI_ICON_NAME}.svg" BAOBEI_ICON)
set(launcher "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${BAOBEI_APPLICATIONS_DIR}/${BAOBEI_ICON_NAME}.desktop")
message(STATUS "Installing: ${launcher}")
configure_file("${BAOBEI_LAUNCHER_TEMPLATE}" "${launcher}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${launcher}")
