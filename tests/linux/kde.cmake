# KDE Plasma: the real plasmashell under Xvfb, in a private D-Bus session run
# in a PID namespace of its own (desktops/kde.sh).
folderwall_desktop_binary(kde_tests kde_test.cc)
folderwall_desktop_test(kde kde
  COMMAND ${FOLDERWALL_DESKTOPS}/kde.sh $<TARGET_FILE:kde_tests>)
