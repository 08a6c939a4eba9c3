# The real program against GNOME Shell 43, headless, started once by
# desktops/gnome-shell.sh for the whole binary.
folderwall_desktop_binary(gnome_shell_tests gnome_shell_test.cc)
target_link_libraries(gnome_shell_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(gnome_shell gnome
  COMMAND ${FOLDERWALL_DESKTOPS}/gnome-shell.sh $<TARGET_FILE:gnome_shell_tests>)
