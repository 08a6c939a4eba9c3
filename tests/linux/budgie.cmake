# Budgie 10.10 on labwc where both are installed (Debian 14): budgie-daemon
# follows picture-uri through swaybg; the screen read by grim. Started by
# desktops/labwc.sh.
find_program(FOLDERWALL_BUDGIE_DAEMON budgie-daemon)
if(FOLDERWALL_BUDGIE_DAEMON AND FOLDERWALL_LABWC
   AND EXISTS ${FOLDERWALL_DESKTOPS}/labwc.sh)
  folderwall_desktop_test(budgie budgie
    COMMAND sh ${FOLDERWALL_DESKTOPS}/labwc.sh
      sh ${CMAKE_CURRENT_SOURCE_DIR}/budgie_test.sh $<TARGET_FILE:folderwall>)
endif()
