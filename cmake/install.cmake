# The install step: `cmake --install build --prefix PREFIX` puts the four programs and their
# browser library, the reference harvesting rules, the icon, the menu entry and Qt's Chinese
# translations under PREFIX, so that the program starts from the desktop's menu. The folders are set in the top-level CMakeLists.txt.

install(TARGETS baobei-copy baobei-cli baobei-browser-harvest baobei-vendor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The browser library, where the programs look for it from their own folder.
install(TARGETS baobei_browser LIBRARY DESTINATION ${BAOBEI_MODULE_DIR})

# The reference harvesting rules beside the programs, for a seller without a vendor service
# (harvest_rules_address = baobei-rules.txt). In the catalogue {{base}} stands for the address of
# the service that serves them; here it is the reference service's, which the compiled-in
# settings address.
set(BAOBEI_REFERENCE_SERVICE "http://127.0.0.1:8765")
set(reference_rules "${PROJECT_SOURCE_DIR}/demo/catalogue/rules.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${reference_rules}")
file(READ "${reference_rules}" rules_text)
string(REPLACE "{{base}}" "${BAOBEI_REFERENCE_SERVICE}" rules_text "${rules_text}")
file(WRITE "${PROJECT_BINARY_DIR}/baobei-rules.txt" "${rules_text}")
install(FILES "${PROJECT_BINARY_DIR}/baobei-rules.txt" DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/${BAOBEI_ICON_NAME}.svg DESTINATION ${BAOBEI_ICON_DIR})

# Qt's own Chinese texts, copied so that the installed program has them wherever it goes; the
# program also finds them in Qt's folder, where the distribution's package puts them.
set(qt_translation_folders /usr/share/qt6/translations)
if(QT6_INSTALL_PREFIX)
  list(PREPEND qt_translation_folders ${QT6_INSTALL_PREFIX}/share/qt6/translations
       ${QT6_INSTALL_PREFIX}/translations)
endif()
foreach(catalogue qtbase qtwebengine)
  find_file(BAOBEI_QM_${catalogue} ${catalogue}_zh_CN.qm PATHS ${qt_translation_folders}
            NO_DEFAULT_PATH)
  if(BAOBEI_QM_${catalogue})
    install(FILES ${BAOBEI_QM_${catalogue}} DESTINATION ${BAOBEI_TRANSLATIONS_DIR})
  elseif(catalogue STREQUAL "qtbase")
    message(WARNING "qtbase_zh_CN.qm not found (package qt6-translations-l10n): the installed "
                    "program's file dialogs will speak English")
  endif()
endforeach()

# The menu entry names the installed program and icon by their full paths, known only when the
# prefix is (cmake --install --prefix may change it).
install(CODE "
  set(BAOBEI_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(BAOBEI_ICON_DIR \"${BAOBEI_ICON_DIR}\")
  set(BAOBEI_ICON_NAME \"${BAOBEI_ICON_NAME}\")
  set(BAOBEI_LAUNCHER_TEMPLATE \"${PROJECT_SOURCE_DIR}/data/baobei-copy.desktop.in\")
  set(BAOBEI_APPLICATIONS_DIR \"${CMAKE_INSTALL_DATADIR}/applications\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/write_launcher.cmake\")
")
