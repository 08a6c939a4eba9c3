# The real program against GNOME Shell 43, headless, started once by
# gnome_shell_test.sh for the whole binary.
add_executable(gnome_shell_tests)
target_sources(gnome_shell_tests PRIVATE gnome_shell_test.cc)
target_link_libraries(gnome_shell_tests PRIVATE
  folderwall_linux_test_support GTest::gtest_main)
add_dependencies(gnome_shell_tests folderwall)
add_test(NAME gnome_shell
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gnome_shell_test.sh
    $<TARGET_FILE:gnome_shell_tests>)
set_tests_properties(gnome_shell PROPERTIES
  ENVIRONMENT FOLDERWALL_PROGRAM=$<TARGET_FILE:folderwall>
  TIMEOUT 180)
