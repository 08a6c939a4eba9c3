// What both file-manager plugins do when their item is chosen: start
// folderwall on one folder, as the package's action files do.
#ifndef FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_
#define FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_

#include <glib.h>

// The item's label and icon, the same in every file manager.
#define FOLDERWALL_ITEM_LABEL "Set Wallpaper from Folder"
#define FOLDERWALL_ITEM_ICON "preferences-desktop-wallpaper"

// Starts "folderwall --notify -C FOLDER" from PATH, with no shell between,
// and does not wait for it; the program reports its own failures.
void folderwall_launch(const char *folder);

#endif  // FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_
