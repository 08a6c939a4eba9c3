# GNOME, Cinnamon and MATE on real dconf in a private D-Bus session.
folderwall_desktop_binary(gsettings_tests gsettings_test.cc)
target_link_libraries(gsettings_tests PRIVATE GTest::gtest_main)
target_compile_definitions(gsettings_tests PRIVATE
  FOLDERWALL_VERSION="${PROJECT_VERSION}")
folderwall_desktop_test(gsettings dconf
  COMMAND ${FOLDERWALL_SESSION} $<TARGET_FILE:gsettings_tests>)
