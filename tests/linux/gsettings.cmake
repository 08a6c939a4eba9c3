# GNOME, Cinnamon and MATE on real dconf in a private D-Bus session.
add_executable(gsettings_tests)
target_sources(gsettings_tests PRIVATE gsettings_test.cc)
target_link_libraries(gsettings_tests PRIVATE
  folderwall_linux_test_support GTest::gtest_main)
add_test(NAME gsettings COMMAND ${FOLDERWALL_SESSION} $<TARGET_FILE:gsettings_tests>)
set_tests_properties(gsettings PROPERTIES
  ENVIRONMENT FOLDERWALL_PROGRAM=$<TARGET_FILE:folderwall>)
target_compile_definitions(gsettings_tests PRIVATE
  FOLDERWALL_VERSION="${PROJECT_VERSION}")
