# "Set Wallpaper from Folder" in each real file manager, end to end: the
# build's install staged and laid over the system by desktops/file-manager.sh,
# the menu driven by file_manager_test.py through xdotool and AT-SPI, the
# wallpaper read back from dconf. Plus one check that the package leaves the
# default folder opener alone.
set(FOLDERWALL_FILE_MANAGERS pcmanfm pcmanfm-qt nemo dolphin)
if(FOLDERWALL_CAJA_EXTENSION)
  list(APPEND FOLDERWALL_FILE_MANAGERS caja)
endif()
if(FOLDERWALL_NAUTILUS_EXTENSION)
  list(APPEND FOLDERWALL_FILE_MANAGERS nautilus)
endif()
if(FOLDERWALL_THUNAR_PLUGIN)
  list(APPEND FOLDERWALL_FILE_MANAGERS thunar)
endif()
foreach(manager IN LISTS FOLDERWALL_FILE_MANAGERS ITEMS folder-openers)
  folderwall_desktop_test(file_manager_${manager} file_managers TIMEOUT 240
    COMMAND ${FOLDERWALL_DESKTOPS}/file-manager.sh ${PROJECT_BINARY_DIR}
      /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/file_manager_test.py ${manager})
  # A whole desktop stack each: counted as several of ctest's jobs, so that
  # fewer of them start at once.
  set_tests_properties(file_manager_${manager} PROPERTIES PROCESSORS 3
    SKIP_RETURN_CODE 77)
endforeach()
