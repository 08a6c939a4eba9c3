# Run by CPack (CPACK_POST_BUILD_SCRIPTS) after it made the Windows ZIP. CPack
# adds files in the order the file system lists its staging folder, which is
# not the same on every machine; this writes the ZIP again from the same
# files in sorted order. Timestamps still come from SOURCE_DATE_EPOCH.

file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
  "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT entries)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip -- ${entries}
    WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${package} again in sorted order")
  endif()
endforeach()
