# KDE Plasma: the real plasmashell under Xvfb, in a private D-Bus session run
# in a PID namespace of its own (desktops/kde.sh).
folderwall_desktop_binary(kde_tests kde_test.cc)
folderwall_desktop_test(kde kde
  COMMAND ${FOLDERWALL_DESKTOPS}/kde.sh $<TARGET_FILE:kde_tests>)
# Answers the real shell does not give on demand (a count that overflows),
# from a stand-in owning org.kde.plasmashell on a private bus.
folderwall_desktop_binary(kde_stand_in_tests kde_stand_in_test.cc)
target_link_libraries(kde_stand_in_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(kde_stand_in kde
  COMMAND ${FOLDERWALL_SESSION} $<TARGET_FILE:kde_stand_in_tests>)
