# The systemd user units for --next: verified, and run by a real user manager
# against real dconf.
folderwall_desktop_test(systemd_units dconf
  COMMAND ${FOLDERWALL_SESSION} sh ${CMAKE_CURRENT_SOURCE_DIR}/systemd_units_test.sh
    ${PROJECT_BINARY_DIR}/systemd ${PROJECT_SOURCE_DIR}/docs/folderwall.1)
