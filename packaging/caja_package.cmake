# The third Debian package, folderwall-caja: the Caja extension that puts
# "Set Wallpaper from Folder" and "Next Wallpaper from Folder" at the top of
# Caja's menus, without caja-actions. Included by cmake/packaging.cmake;
# Depends come from the extension's libraries and name the program at the
# same version. CPack puts the main package's summary line above this text,
# and breaks it at double quotes.
set(CPACK_DEBIAN_CAJA_PACKAGE_NAME folderwall-caja)
set(CPACK_DEBIAN_CAJA_PACKAGE_DEPENDS "folderwall (= ${PROJECT_VERSION}), caja")
set(CPACK_COMPONENT_CAJA_DESCRIPTION
  "This package adds the items Set Wallpaper from Folder and Next Wallpaper
from Folder to the context menu of Caja, the MATE file manager, on a selected
folder and on the background of the open folder: they run folderwall on that
folder. The folderwall package itself brings the same items to Nautilus,
Nemo, PCManFM, PCManFM-Qt and Dolphin, and folderwall-thunar to Thunar.")
