# The install step: `cmake --install build --prefix PREFIX` puts the four programs and their
# browser library, the icon, the menu entry and Qt's Chinese translations under PREFIX, so that
# the program starts from the desktop's menu. The folders are set in the top-level CMakeLists.txt.

install(TARGETS baobei-copy baobei-cli baobei-browser-harvest baobei-vendor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The browser library, where the programs look for it from their own folder.
install(TARGETS baobei_browser LIBRARY DESTINATION ${BAOBEI_MODULE_DIR})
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
