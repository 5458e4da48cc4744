# What `cmake --install build --prefix P` puts where, and what the Debian
# package holds:
#   P/lib/morvexviewer/          the program, the browser engine's module
#                                (engine/libmorvex_engine.so), the CHM helper
#                                (morvex-chm-reader) and the bundled sites; the
#                                program finds its module and its site lists in
#                                its own folder
#   P/bin/morvexviewer           a relative link to it (the program folder is
#                                found from the link's target)
#   P/share/applications/        the desktop entry (named by the application id)
#   P/share/dbus-1/services/     the session bus's service file for it
#   P/share/icons/hicolor/scalable/apps/   the icon
#   P/share/metainfo/            the AppStream metadata
#   P/share/man/man1/            the manual page, compressed
#   P/share/doc/morvexviewer/    copyright and changelog, as Debian wants them
# lib/, not the multiarch library folder: the folder is the program's own.
include(GNUInstallDirs)
set(MORVEX_INSTALL_PROGRAM_DIR lib/morvexviewer)
set(MORVEX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(MORVEX_STAGE_DIR ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS morvexviewer RUNTIME DESTINATION ${MORVEX_INSTALL_PROGRAM_DIR})
# The helper that reads CHM files, found beside the program.
install(TARGETS morvex-chm-reader RUNTIME DESTINATION ${MORVEX_INSTALL_PROGRAM_DIR})
install(TARGETS morvex_engine LIBRARY DESTINATION ${MORVEX_INSTALL_PROGRAM_DIR}/engine)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sites/ DESTINATION ${MORVEX_INSTALL_PROGRAM_DIR})

file(MAKE_DIRECTORY ${MORVEX_STAGE_DIR})
file(CREATE_LINK ../${MORVEX_INSTALL_PROGRAM_DIR}/morvexviewer ${MORVEX_STAGE_DIR}/morvexviewer SYMBOLIC)
install(FILES ${MORVEX_STAGE_DIR}/morvexviewer DESTINATION ${CMAKE_INSTALL_BINDIR})

# Named by the application id, as a desktop entry that the bus can start must be.
install(FILES ${MORVEX_PACKAGING_DIR}/io.github.morvexviewer.MorvexViewer.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
# The session bus starts the program for a desktop that asks for it by name.
configure_file(${MORVEX_PACKAGING_DIR}/io.github.morvexviewer.MorvexViewer.service.in
               ${MORVEX_STAGE_DIR}/io.github.morvexviewer.MorvexViewer.service @ONLY)
install(FILES ${MORVEX_STAGE_DIR}/io.github.morvexviewer.MorvexViewer.service
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/dbus-1/services)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/morvexviewer.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${MORVEX_PACKAGING_DIR}/io.github.morvexviewer.MorvexViewer.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# Compressed without a name or a time stamp, so that the same sources give
# the same package.
configure_file(${MORVEX_PACKAGING_DIR}/morvexviewer.1.in ${MORVEX_STAGE_DIR}/morvexviewer.1 @ONLY)
configure_file(${MORVEX_PACKAGING_DIR}/changelog ${MORVEX_STAGE_DIR}/changelog COPYONLY)
find_program(MORVEX_GZIP gzip REQUIRED)
foreach(page morvexviewer.1 changelog)
    add_custom_command(OUTPUT ${MORVEX_STAGE_DIR}/${page}.gz
        COMMAND ${MORVEX_GZIP} -9nkf ${MORVEX_STAGE_DIR}/${page}
        DEPENDS ${MORVEX_STAGE_DIR}/${page}
        VERBATIM)
    list(APPEND MORVEX_COMPRESSED ${MORVEX_STAGE_DIR}/${page}.gz)
endforeach()
add_custom_target(morvex_packaging_files ALL DEPENDS ${MORVEX_COMPRESSED})
install(FILES ${MORVEX_STAGE_DIR}/morvexviewer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MORVEX_PACKAGING_DIR}/copyright ${MORVEX_STAGE_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/morvexviewer)
