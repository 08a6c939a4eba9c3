# XFCE: the real xfconfd, xfwm4 and xfdesktop under Xvfb, in a private D-Bus
# session and HOME, started once for the binary by desktops/xfce.sh; the
# monitor cases again on Xorg's two dummy monitors.
folderwall_desktop_binary(xfce_tests xfce_test.cc)
target_link_libraries(xfce_tests PRIVATE PkgConfig::X11)
target_compile_definitions(xfce_tests PRIVATE
  FOLDERWALL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
folderwall_desktop_test(xfce xfce
  COMMAND ${FOLDERWALL_DESKTOPS}/xfce.sh $<TARGET_FILE:xfce_tests>)
folderwall_desktop_test(xfce_two_monitors xfce
  COMMAND ${FOLDERWALL_DESKTOPS}/xorg.sh dual ${FOLDERWALL_DESKTOPS}/xfce.sh
    --on-display $<TARGET_FILE:xfce_tests> --gtest_filter=XfceMonitors.*)
