# What cmake --install lays out under the prefix: both programs, the menu
# entry, the icon in every size, the AppStream metainfo and the companion's
# man page. The file "portable" the build writes beside the executables is
# not installed, so an installed copy uses the desktop's per-user folders.
include(GNUInstallDirs)

install(TARGETS halvorn-zarvo halvorn-zarvo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/halvorn-zarvo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/org.example.halvorn_zarvo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Drawn by tools/icongen.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ui/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The man page is the companion's --help and --version, through help2man
# (Debian's help2man; scripts/lib/deps.sh, sets test and package). Without
# it the build goes on and only the page is missing.
find_program(HZ_HELP2MAN help2man)
if(HZ_HELP2MAN)
  set(man_page ${CMAKE_BINARY_DIR}/man/halvorn-zarvo-cli.1)
  add_custom_command(
    OUTPUT ${man_page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${HZ_HELP2MAN} --no-info --no-discard-stderr
            "--name=store, header fetch and downloads of a Usenet newsreader from a shell"
            --output=${man_page} $<TARGET_FILE:halvorn-zarvo-cli>
    COMMAND gzip -9nf ${man_page}
    DEPENDS halvorn-zarvo-cli
    COMMENT "Writing the companion's man page"
    VERBATIM)
  add_custom_target(hz_man_page ALL DEPENDS ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man page for halvorn-zarvo-cli")
endif()

include(${PROJECT_SOURCE_DIR}/cmake/HzPackage.cmake)
