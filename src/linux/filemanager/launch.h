// What the file-manager plugins share: their items, and what each does when
// chosen: start folderwall on one folder, as the package's action files do.
#ifndef FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_
#define FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_

#include <gio/gio.h>

// The items' labels and icon, the same in every file manager: the folder's
// last picture, and the next one after the picture it set before (--next).
#define FOLDERWALL_ITEM_LABEL "Set Wallpaper from Folder"
#define FOLDERWALL_NEXT_ITEM_LABEL "Next Wallpaper from Folder"
#define FOLDERWALL_ITEM_ICON "preferences-desktop-wallpaper"

// The local path of LOCATION, which it releases; NULL when LOCATION is NULL
// or has no path (a remote folder). Free with g_free.
char *folderwall_take_path(GFile *location);

// Makes a menu item of the file manager's own type (Nautilus's, Caja's or
// Thunar's: all signal "activate") named NAME, shown as LABEL.
typedef GObject *(*folderwall_new_item)(const char *name, const char *label);

// The two items for FOLDER, which they own from here on: Set Wallpaper from
// Folder named NAME, and Next Wallpaper from Folder named NAME "Next", each
// starting the program on FOLDER when chosen.
GList *folderwall_items(const char *name, char *folder,
                        folderwall_new_item new_item);

// Starts "folderwall --notify [--next] -C FOLDER" from PATH, with no shell
// between, and does not wait for it; the program reports its own failures.
void folderwall_launch(const char *folder, gboolean next);

#endif  // FOLDERWALL_LINUX_FILEMANAGER_LAUNCH_H_
