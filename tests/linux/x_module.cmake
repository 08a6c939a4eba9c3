# The X module's loading, on a server of its own in a private session
# (desktops/x11.sh): which runs load it, where it is looked for, and the
# refusals when it cannot be loaded.
folderwall_desktop_binary(x_module_tests x_module_test.cc)
target_link_libraries(x_module_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(x_module x11
  COMMAND ${FOLDERWALL_DESKTOPS}/x11.sh "-screen 0 1024x768x24" none
    $<TARGET_FILE:x_module_tests>)
