# KDE Plasma: the real plasmashell under Xvfb, in a private D-Bus session run
# in a PID namespace of its own (desktops/kde.sh).
folderwall_desktop_binary(kde_tests kde_test.cc qt_plugin_support.cc
  exif_support.cc)
folderwall_desktop_test(kde kde
  COMMAND ${FOLDERWALL_DESKTOPS}/kde.sh $<TARGET_FILE:kde_tests>)
# Two screens, 2560x1440 beside 1920x1080, on Xorg's dummy monitors
# (desktops/xorg.sh): a picture each with --per-monitor.
folderwall_desktop_test(kde_two_screens kde
  COMMAND ${FOLDERWALL_DESKTOPS}/xorg.sh mixed ${FOLDERWALL_DESKTOPS}/kde.sh
    --on-display $<TARGET_FILE:kde_tests>
    --gtest_filter=KdePlasmaMonitors.*)
# The same on Plasma's Wayland session, kwin_wayland --virtual, where it
# exists (Debian 13's Plasma 6).
find_program(FOLDERWALL_KWIN_WAYLAND kwin_wayland)
if(FOLDERWALL_KWIN_WAYLAND)
  folderwall_desktop_test(kde_wayland kde
    COMMAND ${FOLDERWALL_DESKTOPS}/kde.sh --wayland $<TARGET_FILE:kde_tests>)
endif()
# Answers the real shell does not give on demand (a count that overflows),
# from a stand-in owning org.kde.plasmashell on a private bus.
folderwall_desktop_binary(kde_stand_in_tests kde_stand_in_test.cc)
target_link_libraries(kde_stand_in_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(kde_stand_in kde
  COMMAND ${FOLDERWALL_SESSION} $<TARGET_FILE:kde_stand_in_tests>)
