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

if(NOT CMAKE_CROSSCOMPILING)
  # The shells' completion files are written by the built converter from its
  # own option table, so that they never offer options it does not have.
  set(PICTAVEL_COMPLETIONS ${CMAKE_BINARY_DIR}/completions)
  set(PICTAVEL_COMPLETION_FILES
    ${PICTAVEL_COMPLETIONS}/bash/pictavel-convert
    ${PICTAVEL_COMPLETIONS}/zsh/_pictavel-convert
    ${PICTAVEL_COMPLETIONS}/fish/pictavel-convert.fish)
  set(PICTAVEL_COMPLETION_COMMANDS)
  foreach(SHELL_NAME bash zsh fish)
    list(APPEND PICTAVEL_COMPLETION_COMMANDS
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:pictavel-convert> -DSHELL_NAME=${SHELL_NAME}
              -DFOLDER=${PICTAVEL_COMPLETIONS}/${SHELL_NAME} -P ${CMAKE_SOURCE_DIR}/cmake/WriteCompletion.cmake)
  endforeach()
  add_custom_command(OUTPUT ${PICTAVEL_COMPLETION_FILES}
    ${PICTAVEL_COMPLETION_COMMANDS}
    DEPENDS pictavel-convert ${CMAKE_SOURCE_DIR}/cmake/WriteCompletion.cmake
    COMMENT "Writing the shell completions of pictavel-convert"
    VERBATIM)
  add_custom_target(pictavel-convert-completions ALL DEPENDS ${PICTAVEL_COMPLETION_FILES})
  install(FILES ${PICTAVEL_COMPLETIONS}/bash/pictavel-convert
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT convert)
  install(FILES ${PICTAVEL_COMPLETIONS}/zsh/_pictavel-convert
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT convert)
  install(FILES ${PICTAVEL_COMPLETIONS}/fish/pictavel-convert.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT convert)
endif()
