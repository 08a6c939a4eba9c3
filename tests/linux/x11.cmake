# The root window painted on a real Xvfb: alone, under i3, under openbox, and
# at depth 16. Each test starts its own server on a free display
# (desktops/x11.sh). The tests count the server's clients with libXRes; its
# development package is not needed, so its file is linked by name.
find_library(FOLDERWALL_XRES_LIBRARY NAMES XRes libXRes.so.1 REQUIRED)
folderwall_desktop_binary(x11_tests x11_test.cc)
# The decode and monitor list are tested in-process, from the module's parts.
target_link_libraries(x11_tests PRIVATE folderwall_x_parts
  ${FOLDERWALL_XRES_LIBRARY} PkgConfig::LIBJPEG PkgConfig::ZLIB GTest::gtest_main)
# Under LeakSanitizer, as the unit tests: the in-process decodes leak nothing.
target_link_options(x11_tests PRIVATE -fsanitize=leak)

set(FOLDERWALL_X11_SCREEN "-screen 0 1024x768x24")
# name, Xvfb screens, window manager, tests
set(FOLDERWALL_X11_CONFIGS
  "x11_bare|${FOLDERWALL_X11_SCREEN}|none|X11Paint.*:X11RootProperties.*:X11ManyRuns.*:X11MonitorList.*:X11Pictures.*:X11DesktopWindow.*"
  "x11_huge|${FOLDERWALL_X11_SCREEN}|none|X11Huge.*"
  "x11_wide_root|-screen 0 32767x16x24|none|X11WideRoot.*"
  "x11_i3|${FOLDERWALL_X11_SCREEN}|i3|X11Paint.*:X11RootProperties.*"
  "x11_openbox|${FOLDERWALL_X11_SCREEN}|openbox|X11Paint.*"
  "x11_depth16|-screen 0 1024x768x16 -screen 1 640x480x8 -maxclients 64|none|X11Paint.*:X11Refusals.*")
foreach(config IN LISTS FOLDERWALL_X11_CONFIGS)
  string(REPLACE "|" ";" fields "${config}")
  list(GET fields 0 name)
  list(GET fields 1 screens)
  list(GET fields 2 wm)
  list(GET fields 3 filter)
  folderwall_desktop_test(${name} x11 TIMEOUT 170
    COMMAND ${FOLDERWALL_DESKTOPS}/x11.sh ${screens} ${wm}
      $<TARGET_FILE:x11_tests> --gtest_filter=${filter})
endforeach()

# Monitors side by side: Xvfb with two user-defined monitors (the test adds
# them with xrandr --setmonitor), and Xorg with the dummy driver
# (desktops/xorg.sh): two RandR outputs, 2560x1440 beside 1920x1080, the
# two mirrored at +0+0, and two screens joined by Xinerama. The user-defined
# monitors either cover the screen or leave gaps around them (a tall one and
# a wide one, which show different rows of a picture).
# The right one added first: RandR lists it first, and --per-monitor still
# gives the left one the earlier picture.
foreach(user IN ITEMS "monitors|0,0,512,768 512,0,512,768"
                      "monitors_gaps|0,0,400,768 600,100,424,200"
                      "monitors_right_first|512,0,512,768 0,0,512,768")
  string(REPLACE "|" ";" fields "${user}")
  list(GET fields 0 name)
  list(GET fields 1 areas)
  folderwall_desktop_test(x11_user_${name} x11 TIMEOUT 170
    COMMAND env FOLDERWALL_X11_ADD_MONITORS=1 "FOLDERWALL_X11_MONITORS=${areas}"
      ${FOLDERWALL_DESKTOPS}/x11.sh ${FOLDERWALL_X11_SCREEN} none
      $<TARGET_FILE:x11_tests> --gtest_filter=X11Monitors.*)
endforeach()
foreach(layout IN ITEMS dual mixed mirror xinerama)
  folderwall_desktop_test(x11_xorg_${layout} x11 TIMEOUT 170
    COMMAND ${FOLDERWALL_DESKTOPS}/xorg.sh ${layout}
      $<TARGET_FILE:x11_tests> --gtest_filter=X11Monitors.*)
endforeach()

# A bare X session (no XDG_CURRENT_DESKTOP or DESKTOP_SESSION) in which the
# real pcmanfm, pcmanfm-qt or xfdesktop draws the desktop window: its own
# back end gets the picture.
folderwall_desktop_binary(x11_handover_tests x11_handover_test.cc
  lx_desktop_support.cc)
target_link_libraries(x11_handover_tests PRIVATE GTest::gtest_main)
foreach(drawer IN ITEMS lxde lxqt xfce)
  folderwall_desktop_test(x11_handover_${drawer} x11
    COMMAND env FOLDERWALL_X11_DRAWER=${drawer}
      ${FOLDERWALL_DESKTOPS}/${drawer}.sh $<TARGET_FILE:x11_handover_tests>)
endforeach()
