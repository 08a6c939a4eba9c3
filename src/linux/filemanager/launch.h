// What the file-manager plugins share: their item, and what it does when
// chosen: start folderwall on one folder, as the package's action files do.
#ifndef FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_
#define FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_

#include <gio/gio.h>

// The item's label and icon, the same in every file manager.
#define FOLDERWALL_ITEM_LABEL "Set Wallpaper from Folder"
#define FOLDERWALL_ITEM_ICON "preferences-desktop-wallpaper"

// The local path of LOCATION, which it releases; NULL when LOCATION is NULL
// or has no path (a remote folder). Free with g_free.
char *folderwall_take_path(GFile *location);

// Makes the menu ITEM (Nautilus's, Caja's or Thunar's: all signal
// "activate") start the program on FOLDER when chosen; the item owns FOLDER
// from here on.
void folderwall_bind_item(GObject *item, char *folder);

// Starts "folderwall --notify -C FOLDER" from PATH, with no shell between,
// and does not wait for it; the program reports its own failures.
void folderwall_launch(const char *folder);

#endif  // FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_
