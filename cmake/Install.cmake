# What `cmake --install` places besides the two programs (installed by their
# own folders), and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)
# Installing and packaging need the programs, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(PICTAVEL_RESOURCES ${CMAKE_SOURCE_DIR}/resources)

if(TARGET pictavel)
  install(FILES ${PICTAVEL_RESOURCES}/org.pictavel.Pictavel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PICTAVEL_RESOURCES}/org.pictavel.Pictavel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${PICTAVEL_RESOURCES}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  # The window opens the manual from here (ApplicationDataFolder).
  install(FILES "${PICTAVEL_RESOURCES}/Pictavel User Manual.pdf" DESTINATION ${CMAKE_INSTALL_DATADIR}/pictavel)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pictavel RENAME copyright)

# The man page is made from the built converter's --help, so it always
# tells the options the program has.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP AND NOT CMAKE_CROSSCOMPILING)
  set(PICTAVEL_MAN_PAGE ${CMAKE_BINARY_DIR}/man/pictavel-convert.1)
  add_custom_command(OUTPUT ${PICTAVEL_MAN_PAGE}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${HELP2MAN} --no-info --section=1
            "--name=convert the pages of PDF documents into image files"
            --output=${PICTAVEL_MAN_PAGE} $<TARGET_FILE:pictavel-convert>
    COMMAND ${GZIP} -9nf ${PICTAVEL_MAN_PAGE}
    DEPENDS pictavel-convert
    COMMENT "Making the man page of pictavel-convert from its --help"
    VERBATIM)
  add_custom_target(pictavel-convert-manpage ALL DEPENDS ${PICTAVEL_MAN_PAGE}.gz)
  install(FILES ${PICTAVEL_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man page for pictavel-convert (scripts/install-deps installs it)")
endif()

if(NOT CMAKE_CROSSCOMPILING)
  # The shells' completion files, like the man page written by the built
  # converter from its own option table, so that they never offer options it
  # does not have.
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
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${PICTAVEL_COMPLETIONS}/zsh/_pictavel-convert
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES ${PICTAVEL_COMPLETIONS}/fish/pictavel-convert.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()

# Debian package: the dependencies are the packages of the shared libraries
# the programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME pictavel)
set(CPACK_PACKAGE_VENDOR "The Pictavel developers")
set(CPACK_PACKAGE_CONTACT "The Pictavel developers <maintainers@pictavel.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pictavel.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn the pages of PDF documents into image files")
set(CPACK_PACKAGE_DESCRIPTION "Pictavel converts the pages of PDF documents into image files: JPEG, PNG,
TIFF, JPEG 2000, GIF, BMP, Photoshop, PDF and more. Gather documents in a
list, choose the image type, quality, resolution and pages, and convert them
into a folder. The command-line converter pictavel-convert does the same for
scripts and servers.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
