# The root window painted on a real Xvfb: alone, under i3, under openbox, and
# at depth 16. Each test starts its own server (displays :71 to :74).
# The tests count the server's clients with libXRes; its development
# package is not needed, so its file is linked by name.
find_library(FOLDERWALL_XRES_LIBRARY NAMES XRes libXRes.so.1)
if(NOT FOLDERWALL_XRES_LIBRARY)
  message(WARNING "libXRes (Debian: libxres1) not found: no X11 tests")
  return()
endif()
add_executable(x11_tests)
target_sources(x11_tests PRIVATE x11_test.cc)
target_link_libraries(x11_tests PRIVATE
  folderwall_linux_test_support ${FOLDERWALL_XRES_LIBRARY} GTest::gtest_main)

set(FOLDERWALL_X11_RUN ${CMAKE_CURRENT_SOURCE_DIR}/x11_test.sh)
set(FOLDERWALL_X11_SCREEN "-screen 0 1024x768x24")
# name, display, Xvfb screens, window manager, tests
set(FOLDERWALL_X11_CONFIGS
  "x11_bare|:71|${FOLDERWALL_X11_SCREEN}|none|X11Paint.*:X11RootProperties.*:X11ManyRuns.*"
  "x11_i3|:72|${FOLDERWALL_X11_SCREEN}|i3|X11Paint.*:X11RootProperties.*"
  "x11_openbox|:73|${FOLDERWALL_X11_SCREEN}|openbox|X11Paint.*"
  "x11_depth16|:74|-screen 0 1024x768x16 -screen 1 640x480x8 -maxclients 64|none|X11Paint.*:X11Refusals.*")
foreach(config IN LISTS FOLDERWALL_X11_CONFIGS)
  string(REPLACE "|" ";" fields "${config}")
  list(GET fields 0 name)
  list(GET fields 1 display)
  list(GET fields 2 screens)
  list(GET fields 3 wm)
  list(GET fields 4 filter)
  add_test(NAME ${name}
    COMMAND ${FOLDERWALL_SESSION} ${FOLDERWALL_X11_RUN} ${display} ${screens}
      ${wm} $<TARGET_FILE:x11_tests> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT FOLDERWALL_PROGRAM=$<TARGET_FILE:folderwall>
    TIMEOUT 170)
endforeach()
