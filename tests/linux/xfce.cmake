# XFCE: the real xfconfd, xfwm4 and xfdesktop under Xvfb, in a private D-Bus
# session and HOME, started once for the binary by desktops/xfce.sh.
folderwall_desktop_binary(xfce_tests xfce_test.cc)
target_link_libraries(xfce_tests PRIVATE PkgConfig::X11)
folderwall_desktop_test(xfce xfce
  COMMAND ${FOLDERWALL_DESKTOPS}/xfce.sh $<TARGET_FILE:xfce_tests>)
