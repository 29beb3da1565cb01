# What an install puts where, and the .deb and .tar.gz that CPack makes of it: the program,
# its manual page, and under the documentation the licence and the changelog. Nothing else:
# the internal libraries are static and live inside the executable.

set(RTK_MAINTAINER "R.M. Pellicant <rmp@example.org>")

# The manual page and the changelog are compressed as Debian wants them: at most, and with
# no name or time in the gzip header, so that two builds give the same package.
find_program(RTK_GZIP gzip REQUIRED)
function(rtk_configure_compressed template output)
  configure_file(${template} ${output} @ONLY)
  execute_process(COMMAND ${RTK_GZIP} -9nc ${output} OUTPUT_FILE ${output}.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

rtk_configure_compressed(${PROJECT_SOURCE_DIR}/doc/rattletumblekin.6.in ${PROJECT_BINARY_DIR}/doc/rattletumblekin.6)
rtk_configure_compressed(${PROJECT_SOURCE_DIR}/doc/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog)

# The copyright file in the machine-readable form, made from LICENSE so that the licence is
# written down once: the holder from its copyright line, and the permission text indented
# as a field continues, an empty line written " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE RTK_COPYRIGHT REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" RTK_COPYRIGHT "${RTK_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" permission)
string(SUBSTRING "${licence}" ${permission} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n" "\n " licence " ${licence}")
string(REPLACE "\n \n" "\n .\n" RTK_LICENCE_TEXT "${licence}")
configure_file(${PROJECT_SOURCE_DIR}/doc/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)

install(TARGETS rattletumblekin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/doc/rattletumblekin.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_VENDOR "The Rattletumblekin authors")
set(CPACK_PACKAGE_CONTACT "${RTK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dice roller for colour text terminals")
set(CPACK_PACKAGE_DESCRIPTION [[
A small interactive dice roller for colour text terminals. It draws an 80 by
25 colour character grid: a title screen, then a prompt for the number of dice
(1 or 2). From then on every key press rolls: a cascade of coloured bars
tumbles up the middle of the screen, and the rolled faces appear as boxes of
line-drawing characters with square pips, in light cyan for a double with two
dice. Escape ends the program through a credits screen.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies are read from the binary by dpkg-shlibdeps, never typed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A source archive, should anyone make one, holds neither the history nor the builds.
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build/" "/build-[^/]*/")
include(CPack)
