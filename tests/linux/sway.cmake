# sway 1.7, headless, started once for the whole binary by sway_test.sh.
add_executable(sway_tests)
target_sources(sway_tests PRIVATE sway_test.cc)
target_link_libraries(sway_tests PRIVATE
  folderwall_linux_test_support GTest::gtest_main)
add_test(NAME sway
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/sway_test.sh $<TARGET_FILE:sway_tests>)
# 77: not root, so sway cannot be run as its own user.
set_tests_properties(sway PROPERTIES
  ENVIRONMENT FOLDERWALL_PROGRAM=$<TARGET_FILE:folderwall>
  SKIP_RETURN_CODE 77
  TIMEOUT 170)
