# The run's one deadline against peers that never answer: a silent session
# bus, silent owners of the desktops' names on the private bus, a late
# xfconfd, and the real Xvfb stopped (desktops/x11.sh). Each run must end
# within 8 s; a run that hangs is killed after 12.
folderwall_desktop_binary(deadline_tests deadline_test.cc)
target_link_libraries(deadline_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(deadline x11 TIMEOUT 60
  COMMAND ${FOLDERWALL_DESKTOPS}/x11.sh "-screen 0 640x480x24" none
    $<TARGET_FILE:deadline_tests>)
# The start scripts' own stop and waits (desktops/lib.sh) end, whatever the
# process they wait for does.
add_test(NAME start_scripts
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/start_scripts_test.sh
    ${FOLDERWALL_DESKTOPS})
set_tests_properties(start_scripts PROPERTIES LABELS unit TIMEOUT 60)
