# The X module's loading, on a server of its own in a private session
# (desktops/x11.sh): which runs load it, where it is looked for, and the
# refusals when it cannot be loaded.
folderwall_desktop_binary(x_module_tests x_module_test.cc)
target_link_libraries(x_module_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(x_module x11
  COMMAND ${FOLDERWALL_DESKTOPS}/x11.sh "-screen 0 1024x768x24" none
    $<TARGET_FILE:x_module_tests>)
# A module whose constructor leaves a file behind, planted for the
# set-user-ID rows.
add_library(planted_x_module MODULE planted_x_module.cc)
set_target_properties(planted_x_module PROPERTIES
  PREFIX "" OUTPUT_NAME folderwall-x
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/planted)
add_dependencies(x_module_tests planted_x_module)
set_property(TEST x_module APPEND PROPERTY ENVIRONMENT
  "FOLDERWALL_PLANTED_MODULE=$<TARGET_FILE:planted_x_module>")
