# XFCE: the real xfconfd, xfwm4 and xfdesktop under Xvfb, in a private D-Bus
# session and HOME, started once for the binary by desktops/xfce.sh; the
# monitor cases again on Xorg's two dummy monitors.
folderwall_desktop_binary(xfce_tests xfce_test.cc)
target_link_libraries(xfce_tests PRIVATE PkgConfig::X11)
target_compile_definitions(xfce_tests PRIVATE
  FOLDERWALL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
folderwall_desktop_test(xfce xfce
  COMMAND ${FOLDERWALL_DESKTOPS}/xfce.sh $<TARGET_FILE:xfce_tests>)
folderwall_desktop_test(xfce_two_monitors xfce
  COMMAND ${FOLDERWALL_DESKTOPS}/xorg.sh dual ${FOLDERWALL_DESKTOPS}/xfce.sh
    --on-display $<TARGET_FILE:xfce_tests> --gtest_filter=XfceMonitors.*)
# 2560x1440 beside 1920x1080: a picture each.
folderwall_desktop_test(xfce_mixed_monitors xfce
  COMMAND ${FOLDERWALL_DESKTOPS}/xorg.sh mixed ${FOLDERWALL_DESKTOPS}/xfce.sh
    --on-display $<TARGET_FILE:xfce_tests>
    --gtest_filter=XfceMonitors.PerMonitor*)

# XFCE on labwc, Wayland alone (desktops/labwc.sh), where xfdesktop draws
# there: 4.20.2 (Debian 14) does; trixie's 4.20.1 draws no backdrop on labwc.
find_program(FOLDERWALL_LABWC labwc)
find_program(FOLDERWALL_DPKG_QUERY dpkg-query)
if(FOLDERWALL_LABWC AND FOLDERWALL_DPKG_QUERY
    AND EXISTS ${FOLDERWALL_DESKTOPS}/labwc.sh)
  execute_process(COMMAND ${FOLDERWALL_DPKG_QUERY} -W -f=\${Version}
      xfdesktop4
    OUTPUT_VARIABLE xfdesktop_version ERROR_QUIET)
  string(REGEX REPLACE "-.*" "" xfdesktop_version "${xfdesktop_version}")
  if(xfdesktop_version VERSION_GREATER_EQUAL 4.20.2)
    folderwall_desktop_binary(xfce_wayland_tests xfce_wayland_test.cc
      lx_desktop_support.cc)
    folderwall_desktop_test(xfce_wayland xfce
      COMMAND ${FOLDERWALL_DESKTOPS}/labwc.sh
        $<TARGET_FILE:xfce_wayland_tests>)
  endif()
endif()
