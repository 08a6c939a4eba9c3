# The real program against GNOME Shell 43, headless, started once by
# desktops/gnome-shell.sh for the whole binary.
folderwall_desktop_binary(gnome_shell_tests gnome_shell_test.cc)
target_link_libraries(gnome_shell_tests PRIVATE GTest::gtest_main)
folderwall_desktop_test(gnome_shell gnome
  COMMAND ${FOLDERWALL_DESKTOPS}/gnome-shell.sh $<TARGET_FILE:gnome_shell_tests>)

# A click on the program's notification, by the shell's own code (the
# extension in gnome_click/), and the hidden desktop entry launched bare.
# The shell finds the package's entry in a data folder given before it
# starts, its command run through launch-mark, which notes each launch.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/data/folderwall.desktop)
file(READ ${PROJECT_SOURCE_DIR}/data/folderwall.desktop folderwall_entry)
string(REPLACE "\nExec=folderwall "
  "\nExec=\"${CMAKE_CURRENT_SOURCE_DIR}/gnome_click/launch-mark\" \"$<TARGET_FILE:folderwall>\" "
  folderwall_entry "${folderwall_entry}")
set(click_data ${CMAKE_CURRENT_BINARY_DIR}/gnome_click_data)
file(GENERATE OUTPUT ${click_data}/applications/folderwall.desktop
  CONTENT "${folderwall_entry}")
folderwall_desktop_binary(gnome_click_tests gnome_click_test.cc)
target_link_libraries(gnome_click_tests PRIVATE GTest::gtest_main)
target_compile_definitions(gnome_click_tests PRIVATE
  FOLDERWALL_DESKTOP_ENTRY="${PROJECT_SOURCE_DIR}/data/folderwall.desktop")
folderwall_desktop_test(gnome_click gnome
  COMMAND ${CMAKE_COMMAND} -E env
    FOLDERWALL_GNOME_EXTENSION=${CMAKE_CURRENT_SOURCE_DIR}/gnome_click
    XDG_DATA_DIRS=${click_data}:/usr/local/share:/usr/share
    ${FOLDERWALL_DESKTOPS}/gnome-shell.sh $<TARGET_FILE:gnome_click_tests>)
