# Installation for a desktop user (`cmake --install`): the program, its desktop entry and its
# icons in the hicolor theme, so that the desktop's launcher lists it. `make package` turns the
# same installation into a .deb with CPack.
include(GNUInstallDirs)

# Installing builds only what it installs (the Makefile builds the program first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(TARGET lumova)
  install(TARGETS lumova RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

if(UNIX AND NOT APPLE)
  set(LUMOVA_EXECUTABLE lumova)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/lumova.desktop.in"
                 "${PROJECT_BINARY_DIR}/packaging/${LUMOVA_DESKTOP_ID}.desktop" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/packaging/${LUMOVA_DESKTOP_ID}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/packaging/icons/hicolor"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")
endif()

set(CPACK_PACKAGE_NAME lumova)
set(CPACK_PACKAGE_VENDOR "Lumova")
set(CPACK_PACKAGE_CONTACT "Lumova <support@lumova.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Lumova)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lumova.app")
# Shared libraries are found by dpkg-shlibdeps; what the program loads at run time is listed:
# the Qt Quick modules its views import, Qt's platform and image plugins, the media back end,
# the secret service for the keychain and the CJK font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qt6-image-formats-plugins, libqt6svg6, qml6-module-qtqml-workerscript, \
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, \
qml6-module-qtquick-shapes, qml6-module-qtquick-pdf, qml6-module-qtmultimedia, \
qml6-module-qt-labs-qmlmodels, qml6-module-qt5compat-graphicaleffects, qml6-module-qtcore, \
gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, xdg-utils")
include(CPack)
