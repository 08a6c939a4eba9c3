# LXDE: the real pcmanfm 1.3.2 drawing the desktop under Xvfb and openbox, in
# a private session (desktops/lxde.sh); the tests restart it as needed.
folderwall_desktop_binary(lxde_tests lxde_test.cc lx_desktop_support.cc)
target_compile_definitions(lxde_tests PRIVATE
  FOLDERWALL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
folderwall_desktop_test(lxde lxde
  COMMAND ${FOLDERWALL_DESKTOPS}/lxde.sh $<TARGET_FILE:lxde_tests>)
