# LXQt: the real pcmanfm-qt 1.2.1 drawing the desktop under Xvfb and openbox,
# in a private session (desktops/lxqt.sh); the tests restart it as needed.
folderwall_desktop_binary(lxqt_tests lxqt_test.cc lx_desktop_support.cc
  qt_plugin_support.cc exif_support.cc)
# Room for pcmanfm-qt 2.1's hung starts: each costs 20 s before the next
# (desktops/pcmanfm-qt-start), and the tests start it often.
folderwall_desktop_test(lxqt lxqt TIMEOUT 600
  COMMAND ${FOLDERWALL_DESKTOPS}/lxqt.sh $<TARGET_FILE:lxqt_tests>)

# LXQt's Wayland session where labwc exists (Debian 13): pcmanfm-qt 2.x on
# labwc's layer shell (desktops/lxqt.sh --wayland), the screen read by grim.
find_program(FOLDERWALL_LABWC labwc)
if(FOLDERWALL_LABWC)
  folderwall_desktop_binary(lxqt_wayland_tests lxqt_wayland_test.cc
    lx_desktop_support.cc)
  folderwall_desktop_test(lxqt_wayland lxqt
    COMMAND ${FOLDERWALL_DESKTOPS}/lxqt.sh --wayland
      $<TARGET_FILE:lxqt_wayland_tests>)
endif()
