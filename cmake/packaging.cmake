# The release archives, made by CPack in the build tree: the ZIP for Windows
# in a MinGW-w64 tree, the Debian package in a native one. Both come out byte
# for byte the same from one commit when SOURCE_DATE_EPOCH is set, as
# scripts/release sets it: CPack stamps every entry with it, and owners are
# root (the DEB generator's own choice; the ZIP is packed as root or under
# fakeroot).

set(FOLDERWALL_MAINTAINER
  "folderwall developers <folderwall@users.noreply.github.com>")

set(CPACK_PACKAGE_NAME folderwall)
# One compression thread: the compressed bytes must not depend on the
# machine's core count.
set(CPACK_THREADS 1)
# The Debian packaging script reads LICENSE and CHANGELOG.md from here.
set(CPACK_FOLDERWALL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# No source package: a release is the commit itself.
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  # folderwall.exe, LICENSE.txt and README.txt side by side at the top of the
  # ZIP, with CRLF line ends in the texts for Notepad.
  set(FOLDERWALL_WINDOWS_TEXTS
    ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
  add_custom_command(OUTPUT ${FOLDERWALL_WINDOWS_TEXTS}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DOUTPUT_DIR=${CMAKE_CURRENT_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
      -P ${PROJECT_SOURCE_DIR}/packaging/windows_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
      ${PROJECT_SOURCE_DIR}/packaging/windows_text.cmake
      ${PROJECT_SOURCE_DIR}/packaging/text.cmake
    COMMENT "Writing LICENSE.txt and README.txt for the Windows ZIP")
  add_custom_target(folderwall_windows_texts ALL DEPENDS ${FOLDERWALL_WINDOWS_TEXTS})
  install(TARGETS folderwall RUNTIME DESTINATION .)
  install(FILES ${FOLDERWALL_WINDOWS_TEXTS} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME folderwall-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # Entries in sorted order, not in the order the file system lists them.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/zip_order.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # The prefix the program was built for: it looks for its X module there.
  set(CPACK_FOLDERWALL_BUILT_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME folderwall)
  # One package per install component: folderwall itself, and the Caja and
  # Thunar plugins apart, so that folderwall does not pull MATE's or XFCE's
  # libraries.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL folderwall)
  set(CPACK_DEBIAN_FOLDERWALL_PACKAGE_NAME folderwall)
  if(FOLDERWALL_CAJA_EXTENSION)
    list(APPEND CPACK_COMPONENTS_ALL caja)
    include(${PROJECT_SOURCE_DIR}/packaging/caja_package.cmake)
  endif()
  if(FOLDERWALL_THUNAR_PLUGIN)
    list(APPEND CPACK_COMPONENTS_ALL thunar)
    include(${PROJECT_SOURCE_DIR}/packaging/thunar_package.cmake)
  endif()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FOLDERWALL_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the program and its X module link, found by
  # dpkg-shlibdeps (CPack hands it every ELF file of the package).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # GdkPixbuf is opened by name (dlopen) when a picture needs it, so no
  # ELF file names it for dpkg-shlibdeps.
  set(CPACK_DEBIAN_FOLDERWALL_PACKAGE_DEPENDS "libgdk-pixbuf-2.0-0")
  # GdkPixbuf reads WebP pictures only with this loader.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS webp-pixbuf-loader)
  # Caja's item is in a package of its own; PCManFM reads the file-manager
  # action file only through libfm-modules. AVIF, HEIC and JPEG XL need a
  # GdkPixbuf loader (built in from gdk-pixbuf 2.44; none for JPEG XL on
  # Debian 12), or on KDE Plasma and LXQt KDE's Qt plugins: only suggested,
  # as their codecs are tens of MB that most folders never need, and Qt has
  # no place on a GNOME system.
  set(CPACK_DEBIAN_FOLDERWALL_PACKAGE_SUGGESTS
    "folderwall-caja, libfm-modules, heif-gdk-pixbuf, libavif-gdk-pixbuf, libjxl-gdk-pixbuf, kimageformat6-plugins | kimageformat-plugins")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "set the desktop wallpaper from a picture in the current folder")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Run inside a folder of pictures, folderwall makes the last picture in it
(in alphabetical order, ignoring case, as Windows lists the folder) that can
be shown the wallpaper of the desktop you are signed in to: GNOME, Ubuntu,
Budgie, Pantheon, Unity, Cinnamon and MATE through GSettings, Xfce, KDE
Plasma, LXQt, LXDE, sway, or a bare X11 window manager such as i3 or
openbox. With --next or --random it goes through the folder, a picture a
run, and its systemd user timer does that every 30 minutes.
.
Each picture is checked with GdkPixbuf before it is handed over, since the
desktops themselves accept any file, and one change is made per run.")
  # Debian's own files: the compressed manual page, copyright, changelog.gz.
  # The Debian changelog starts at the first release with a package (1.0.0
  # was for Windows only); Debian wants each entry newer than the one before.
  set(CPACK_FOLDERWALL_FIRST_DEBIAN_VERSION 1.1.0)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian_files.cmake)
endif()

include(CPack)
