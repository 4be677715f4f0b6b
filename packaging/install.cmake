# The desktop entry, so that a file manager's "Open with" hands files and
# folders to the window, and the icon it names.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorva.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorva.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
