# The ZIP's README.txt, written by packaging/windows_text.cmake, carries the
# first-run steps a Windows user needs, in order, before the program's own
# guide: check the hash, Extract All, then SmartScreen's More info and Run
# anyway. Run with -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=x.y.z.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DOUTPUT_DIR=${WORK_DIR}
    -DVERSION=${VERSION} -P ${SOURCE_DIR}/packaging/windows_text.cmake
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windows_text.cmake failed (${status})")
endif()
file(READ "${WORK_DIR}/README.txt" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REGEX REPLACE "\n   " " " text "${text}")
set(at 0)
foreach(step
    "certutil -hashfile folderwall-${VERSION}-windows-x64.zip SHA256"
    "Get-FileHash folderwall-${VERSION}-windows-x64.zip"
    "SHA256SUMS"
    "Extract All"
    "Windows protected your PC"
    "More info"
    "Run anyway"
    "Using it on Windows")
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "${step}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "README.txt lacks \"${step}\" after what came before it:\n${text}")
  endif()
  math(EXPR at "${at} + ${found}")
endforeach()
