# labwc alone, as many run it with no desktop (Debian 13 and later; not in
# Debian 12): headless, with one output and with two (desktops/labwc.sh),
# the wallpaper swaybg's, the screen read with grim and wlr-randr.
find_program(FOLDERWALL_LABWC labwc)
if(FOLDERWALL_LABWC)
  folderwall_desktop_binary(wlroots_tests wlroots_test.cc)
  folderwall_desktop_test(wlroots wlroots
    COMMAND ${FOLDERWALL_DESKTOPS}/labwc.sh $<TARGET_FILE:wlroots_tests>)
  folderwall_desktop_test(wlroots_two_outputs wlroots
    COMMAND ${FOLDERWALL_DESKTOPS}/labwc.sh --outputs 2
      $<TARGET_FILE:wlroots_tests>)
endif()
# --per-monitor on two outputs, in a labwc of its own (the test moves them).
if(FOLDERWALL_LABWC)
  folderwall_desktop_binary(wlroots_monitors_tests wlroots_monitors_test.cc)
  target_link_libraries(wlroots_monitors_tests PRIVATE GTest::gtest_main)
  folderwall_desktop_test(wlroots_per_monitor wlroots
    COMMAND ${FOLDERWALL_DESKTOPS}/labwc.sh --outputs 2
      $<TARGET_FILE:wlroots_monitors_tests>)
endif()
