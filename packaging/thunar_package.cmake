# The second Debian package, folderwall-thunar: the thunarx plugin that puts
# "Set Wallpaper from Folder" and "Next Wallpaper from Folder" in Thunar's
# menus. Included by cmake/packaging.cmake; Depends come from the plugin's
# libraries and name the program at the same version. CPack puts the main
# package's summary line above this text, and breaks it at double quotes.
set(CPACK_DEBIAN_THUNAR_PACKAGE_NAME folderwall-thunar)
set(CPACK_DEBIAN_THUNAR_PACKAGE_DEPENDS "folderwall (= ${PROJECT_VERSION}), thunar")
set(CPACK_COMPONENT_THUNAR_DESCRIPTION
  "This package adds the items Set Wallpaper from Folder and Next Wallpaper
from Folder to the context menu of Thunar, the Xfce file manager, on a
selected folder and on the background of the open folder: they run
folderwall on that folder. The folderwall package itself brings the same
items to Nautilus, Nemo, PCManFM, PCManFM-Qt and Dolphin, and folderwall-caja
to Caja.")
