# KDE Plasma: the real plasmashell under Xvfb, in a private D-Bus session run
# in a PID namespace of its own.
add_executable(kde_tests)
target_sources(kde_tests PRIVATE kde_test.cc)
target_link_libraries(kde_tests PRIVATE
  folderwall_linux_test_support GTest::gtest)
add_test(NAME kde
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/kde_test.sh ${FOLDERWALL_SESSION}
    $<TARGET_FILE:kde_tests>)
set_tests_properties(kde PROPERTIES
  ENVIRONMENT FOLDERWALL_PROGRAM=$<TARGET_FILE:folderwall>
  TIMEOUT 180)
