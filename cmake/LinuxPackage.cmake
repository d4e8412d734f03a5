# The package for Debian 12 and Ubuntu, `cpack -G DEB`: the program in
# /usr/bin, its web module in /usr/lib/vorlin, the title table in
# /usr/share/vorlin, and what a desktop needs to offer it in its menus and
# software centre. These files form the component "desktop", which a plain
# `cmake --install` leaves out: installed into an emulator's directory the
# program keeps the layout it has always had.

set(linux ${PROJECT_SOURCE_DIR}/resources/linux)
set(package ${CMAKE_CURRENT_BINARY_DIR}/package)
set(component COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${vorlin_titles} DESTINATION share/vorlin ${component})
install(FILES ${linux}/vorlin.desktop DESTINATION share/applications ${component})
install(FILES ${linux}/org.vorlin.vorlin.metainfo.xml DESTINATION share/metainfo ${component})
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon.png
  DESTINATION share/icons/hicolor/32x32/apps RENAME vorlin.png ${component})
foreach(size 64 128)
  install(FILES ${linux}/icon${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME vorlin.png ${component})
endforeach()
set(copyright ${package}/copyright)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
file(WRITE ${copyright} "Vorlin\n\n${licence}\n"
  "The game title table, /usr/share/vorlin/psx-titles.tsv, is not covered by\n"
  "this licence: it is under CC BY-SA 4.0, with its credit in\n"
  "psx-titles.NOTICE.txt and the licence in psx-titles.LICENSE.txt beside it.\n\n")
file(READ ${VORLIN_XXHASH_NOTICE} xxhash_notice)
file(APPEND ${copyright} "${xxhash_notice}")
install(FILES ${copyright} DESTINATION share/doc/vorlin ${component})

# The package is native, made here rather than from another's sources, so its
# changelog is changelog.gz. A new version of the program needs an entry.
file(STRINGS ${linux}/changelog changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
if(NOT changelog_top MATCHES "^vorlin \\(${version_pattern}\\) ")
  message(FATAL_ERROR "resources/linux/changelog does not begin with version ${PROJECT_VERSION}: "
    "it needs an entry \"vorlin (${PROJECT_VERSION}) ...\" on top")
endif()
configure_file(${linux}/changelog ${package}/changelog COPYONLY)
configure_file(${linux}/vorlin.1.in ${package}/vorlin.1 @ONLY)
# Compressed at the most and without a name or time in the header, as Debian
# wants them, so that the same sources give the same package.
find_program(VORLIN_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${package}/changelog.gz ${package}/vorlin.1.gz
  COMMAND ${VORLIN_GZIP} -9nkf ${package}/changelog ${package}/vorlin.1
  DEPENDS ${package}/changelog ${package}/vorlin.1
  VERBATIM)
add_custom_target(vorlin_package_docs ALL
  DEPENDS ${package}/changelog.gz ${package}/vorlin.1.gz)
install(FILES ${package}/changelog.gz DESTINATION share/doc/vorlin ${component})
install(FILES ${package}/vorlin.1.gz DESTINATION share/man/man1 ${component})

# The strip takes symbols and debug information but leaves .comment, where
# every object file says which compiler made it: of no use to anyone running
# the program, and Debian's packages leave it out.
set(binaries bin/$<TARGET_FILE_NAME:vorlin>)
if(TARGET vorlin_webview)
  list(APPEND binaries lib/vorlin/$<TARGET_FILE_NAME:vorlin_webview>)
endif()
install(CODE "
  foreach(binary ${binaries})
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\"
      RESULT_VARIABLE failed)
    if(NOT failed STREQUAL 0)
      message(FATAL_ERROR \"${CMAKE_OBJCOPY} could not remove .comment from \${file}\")
    endif()
  endforeach()
" ${component})

set(vorlin_contact "Vorlin developers <vorlin@users.noreply.example>")
set(VORLIN_PACKAGE_CONTACT "${vorlin_contact}" CACHE STRING
  "Maintainer named in the Linux package, as Name <address>")
# Build trees configured before keep the old default, which had no address.
if(VORLIN_PACKAGE_CONTACT STREQUAL "The Vorlin developers")
  set_property(CACHE VORLIN_PACKAGE_CONTACT PROPERTY VALUE "${vorlin_contact}")
endif()
set(CPACK_PACKAGE_CONTACT "${VORLIN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manager of the save states of the PlayStation emulator ePSXe")
set(CPACK_PACKAGE_DESCRIPTION
  "Lists the games that have save states in ~/.epsxe/sstates, shows each\n"
  "game's five slots as pictures, starts the emulator on one slot or on all\n"
  "of them, saves slot pictures as BMP files, deletes a slot, and imports\n"
  "packs of states.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A tool for the states of games, not a game itself.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Versioned by dpkg-shlibdeps from the program itself when the package is
# made (cmake/CPackGenerators.cmake); these names stand where it cannot run.
# The web engine is only recommended: without it the download panel links to
# the site.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6widgets6, libqt6gui6, libqt6core6, libarchive13, zlib1g, libstdc++6, libc6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6webenginewidgets6")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
file(WRITE ${package}/debian/control "Source: vorlin\n")
file(GENERATE OUTPUT ${package}/CPackGenerators.cmake CONTENT
  "set(VORLIN_PACKAGE_PROGRAM \"$<TARGET_FILE:vorlin>\")
set(VORLIN_PACKAGE_WORK \"${package}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/CPackGenerators.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${package}/CPackGenerators.cmake)
unset(binaries)
unset(version_pattern)
unset(changelog_top)
unset(vorlin_contact)
unset(copyright)
unset(licence)
unset(package)
unset(component)
unset(linux)
