# `cpack -G DEB` in the build folder makes morvexviewer_VERSION_ARCH.deb from
# the install rules (cmake/Install.cmake). dpkg-shlibdeps finds the libraries
# of the program and of the engine's module, and with them the engine's helper
# process: Debian's symbols file of libQt6WebEngineCore names
# libqt6webenginecore6-bin. Japanese fonts and the
# Wayland plugin are recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvexviewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The MorvexViewer developers")
set(CPACK_PACKAGE_CONTACT "MorvexViewer maintainers <maintainers@users.noreply.c-seed-b67fc79d.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for reference documentation sites (Japanese interface)")
set(CPACK_PACKAGE_DESCRIPTION
    "MorvexViewer shows documentation sites in one window: a site chooser and
the site's table of contents on the left, the page on the right. A site is a
plain text list of entries and addresses (UTF-8 or Shift-JIS); an offline
reference of the HTML elements in Japanese comes with the program.
.
The interface is in Japanese.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
