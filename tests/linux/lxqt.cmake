# LXQt: the real pcmanfm-qt 1.2.1 drawing the desktop under Xvfb and openbox,
# in a private session (desktops/lxqt.sh); the tests restart it as needed.
folderwall_desktop_binary(lxqt_tests lxqt_test.cc lx_desktop_support.cc)
folderwall_desktop_test(lxqt lxqt
  COMMAND ${FOLDERWALL_DESKTOPS}/lxqt.sh $<TARGET_FILE:lxqt_tests>)
