# sway 1.7, headless, started once for the whole binary by desktops/sway.sh.
folderwall_desktop_binary(sway_tests sway_test.cc exif_support.cc)
target_link_libraries(sway_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(sway sway TIMEOUT 170
  COMMAND sh ${FOLDERWALL_DESKTOPS}/sway.sh $<TARGET_FILE:sway_tests>)
# 77: not root, so sway cannot be run as its own user.
set_tests_properties(sway PROPERTIES SKIP_RETURN_CODE 77)

# --per-monitor on two headless outputs.
folderwall_desktop_binary(sway_monitors_tests sway_monitors_test.cc)
target_link_libraries(sway_monitors_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(sway_two_outputs sway TIMEOUT 170
  COMMAND sh ${FOLDERWALL_DESKTOPS}/sway.sh --outputs 2
    $<TARGET_FILE:sway_monitors_tests>)
set_tests_properties(sway_two_outputs PROPERTIES SKIP_RETURN_CODE 77)
