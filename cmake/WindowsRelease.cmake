# The Windows release: one vorlin.exe that runs with nothing else installed,
# and beside it in the zip, in the folder of licences (VORLIN_LICENCES_DIR),
# the notices of what it contains. Qt's deploy tool is not used: it does not
# exist for a cross build, and a static Qt leaves it nothing to do.

get_target_property(vorlin_qt_core_type Qt6::Core TYPE)
if(vorlin_qt_core_type STREQUAL "STATIC_LIBRARY")
  set(VORLIN_STATIC_QT ON)
else()
  set(VORLIN_STATIC_QT OFF)
endif()

# Our libarchive for Windows is a static one (scripts/windows), whose header
# must not declare its functions as imported from a DLL.
if(LibArchive_LIBRARY MATCHES "\\.a$")
  add_compile_definitions(LIBARCHIVE_STATIC)
endif()

# MinGW's C++ runtime and threads inside every executable (the program and
# the tests), not as DLLs beside it.
if(MINGW)
  add_link_options(-static)
endif()

function(vorlin_windows_release target)
  # A static Qt links only its Windows platform plugin by itself; the native
  # look of Windows 10 and 11 is a plugin of its own.
  if(VORLIN_STATIC_QT)
    qt_import_plugins(${target} INCLUDE Qt6::QWindowsVistaStylePlugin)
  endif()
  if(NOT VORLIN_STATIC_QT)
    # A Qt of DLLs (a native MSVC build): windeployqt puts them beside the
    # program.
    if(COMMAND qt_generate_deploy_app_script)
      qt_generate_deploy_app_script(TARGET ${target} FILENAME_VARIABLE deploy_script
        NO_UNSUPPORTED_PLATFORM_ERROR)
      install(CODE "set(QT_DEPLOY_BIN_DIR .)")
      install(SCRIPT "${deploy_script}")
    endif()
    return()
  endif()

  set(VORLIN_QT_DEBIAN_VERSION "${Qt6_VERSION}" CACHE STRING
    "Version of Debian's qt6-base source package the static Qt was built from")
  set(notices ${CMAKE_CURRENT_BINARY_DIR}/windows-notices)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/Qt-NOTICE.txt.in
    ${notices}/Qt-NOTICE.txt @ONLY)
  install(FILES ${notices}/Qt-NOTICE.txt DESTINATION ${VORLIN_LICENCES_DIR})
  install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION ${VORLIN_LICENCES_DIR} RENAME LGPL-3.0.txt)
  install(FILES /usr/share/common-licenses/GPL-3 DESTINATION ${VORLIN_LICENCES_DIR} RENAME GPL-3.0.txt)
  if(MINGW)
    # The MinGW-w64 runtime and GCC's runtime libraries linked into the
    # program, with their licences as Debian ships them.
    set(runtime_docs
      /usr/share/doc/mingw-w64-common/copyright
      /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright)
    set(runtime_notice ${notices}/MinGW-runtime-LICENSE.txt)
    file(WRITE ${runtime_notice}
      "vorlin.exe contains the MinGW-w64 runtime (its C runtime start-up code and\n"
      "winpthreads) and GCC's runtime libraries (libgcc, libstdc++), linked\n"
      "statically. Their licences follow.\n")
    foreach(doc IN LISTS runtime_docs)
      if(NOT EXISTS ${doc})
        message(FATAL_ERROR "${doc} is missing: the zip needs the MinGW runtime's licence")
      endif()
      file(READ ${doc} text)
      file(APPEND ${runtime_notice} "\n==== ${doc} ====\n\n${text}")
    endforeach()
    install(FILES ${runtime_notice} DESTINATION ${VORLIN_LICENCES_DIR})
  endif()
  # The archive libraries linked in for importing state packs, with their
  # licences as scripts/windows keeps them beside the library.
  get_filename_component(archive_licenses "${LibArchive_INCLUDE_DIR}/../licenses" ABSOLUTE)
  if(LibArchive_LIBRARY MATCHES "\\.a$")
    if(NOT IS_DIRECTORY ${archive_licenses})
      message(FATAL_ERROR "no licences of the static libarchive in ${archive_licenses}")
    endif()
    set(archive_notice ${notices}/Archive-libraries-LICENSE.txt)
    file(WRITE ${archive_notice}
      "vorlin.exe contains libarchive, liblzma (xz-utils), libbzip2 and zlib,\n"
      "linked statically, to read packs of save states. Their licences follow.\n")
    foreach(name libarchive xz-utils bzip2 zlib)
      file(READ ${archive_licenses}/${name}.txt text)
      file(APPEND ${archive_notice} "\n==== ${name} ====\n\n${text}")
    endforeach()
    install(FILES ${archive_notice} DESTINATION ${VORLIN_LICENCES_DIR})
  endif()
endfunction()
