# XFCE: the real xfconfd, xfwm4 and xfdesktop under Xvfb (displays :51 to
# :54), in a private D-Bus session and HOME.
add_executable(xfce_tests)
target_sources(xfce_tests PRIVATE xfce_test.cc)
target_link_libraries(xfce_tests PRIVATE folderwall_linux_test_support)
add_test(NAME xfce COMMAND ${FOLDERWALL_SESSION} $<TARGET_FILE:xfce_tests>)
set_tests_properties(xfce PROPERTIES
  ENVIRONMENT FOLDERWALL_PROGRAM=$<TARGET_FILE:folderwall>
  TIMEOUT 180)
