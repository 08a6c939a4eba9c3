# The bare X11 back end with its connection to Xvfb cut at several points by
# a proxy (x_cut_proxy), on a server of its own (desktops/x11.sh).
folderwall_desktop_binary(x11_cut_tests x11_cut_test.cc)
target_link_libraries(x11_cut_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(x11_cut x11
  COMMAND ${FOLDERWALL_DESKTOPS}/x11.sh "-screen 0 1024x768x24" none
    $<TARGET_FILE:x11_cut_tests>)
