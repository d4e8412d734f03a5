# Read by cpack for each generator it runs. The archives take the files as
# they are installed into an emulator's directory; the Debian package only
# its own layout, the component "desktop".
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL desktop)
  # The dependencies of the program alone, at the versions its build needs:
  # the web module's engine stays a recommendation.
  find_program(VORLIN_SHLIBDEPS dpkg-shlibdeps)
  if(VORLIN_SHLIBDEPS)
    execute_process(COMMAND ${VORLIN_SHLIBDEPS} -O ${VORLIN_PACKAGE_PROGRAM}
      WORKING_DIRECTORY ${VORLIN_PACKAGE_WORK}
      OUTPUT_VARIABLE shlibs ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND shlibs MATCHES "shlibs:Depends=([^\n]+)")
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
    endif()
  endif()
endif()
