# The manual page renders as man shows it at 80 columns without a word from
# troff (a line it cannot adjust, an unknown request). Run with -DPAGE=path.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MAN_KEEP_FORMATTING=
    man --warnings -l ${PAGE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE shown
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man --warnings -l ${PAGE} at 80 columns (status ${status}):\n${warnings}")
endif()
if(NOT shown MATCHES "folderwall")
  message(FATAL_ERROR "man showed nothing of ${PAGE}")
endif()
