# What `cmake --install` places besides the two programs (installed by their
# own folders). Two components, one per Debian package (scripts/package-deb):
# "convert", the command line and, in the packaging build, the shared
# engine; "app", the window and what the desktop reads.
include(GNUInstallDirs)
# Installing and packaging need the programs, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(PICTAVEL_RESOURCES ${CMAKE_SOURCE_DIR}/resources)

install(FILES ${PICTAVEL_RESOURCES}/man/pictavel-convert.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT convert)

if(TARGET pictavel)
  install(FILES ${PICTAVEL_RESOURCES}/man/pictavel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
  install(FILES ${PICTAVEL_RESOURCES}/org.pictavel.Pictavel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT app)
  install(FILES ${PICTAVEL_RESOURCES}/org.pictavel.Pictavel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT app)
  install(DIRECTORY ${PICTAVEL_RESOURCES}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT app)
  # The window opens the manual from here (ApplicationDataFolder).
  install(FILES "${PICTAVEL_RESOURCES}/Pictavel User Manual.pdf" DESTINATION ${CMAKE_INSTALL_DATADIR}/pictavel
          COMPONENT app)
endif()
