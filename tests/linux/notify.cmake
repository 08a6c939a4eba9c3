# -C and --notify on the real program: notifications read back from dunst
# and dbus-monitor, the wallpaper from real dconf (desktops/dunst.sh).
folderwall_desktop_binary(notify_tests notify_test.cc)
target_link_libraries(notify_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(notify dunst
  COMMAND ${FOLDERWALL_DESKTOPS}/dunst.sh $<TARGET_FILE:notify_tests>)
