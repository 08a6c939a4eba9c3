#ifndef FOLDERWALL_LINUX_STATE_FOLDER_STATE_H_
#define FOLDERWALL_LINUX_STATE_FOLDER_STATE_H_

#include <string>

#include "linux/monitor_group.h"

// The picture folderwall last set from one folder (by --next or --random),
// kept in $XDG_STATE_HOME/folderwall/ (default ~/.local/state/folderwall/)
// in a file named by the SHA-256 of the folder's path. Every file is opened
// inside that folder, through its descriptor, never following a link.
struct folder_state {
  int dir_fd = -1;   // the state folder
  int lock_fd = -1;  // the folder's lock file, locked while this is held
  std::string file;  // the state file's name in it
};

// The state folder: $XDG_STATE_HOME/folderwall when XDG_STATE_HOME is an
// absolute path, else ~/.local/state/folderwall.
std::string state_dir();

// Opens the state folder (made 0700 if missing) and waits for the lock of
// folder's state, which serialises runs on one folder from the read of the
// state to its write. False with the reason in why when the state folder
// cannot be used; state then holds nothing.
bool lock_folder_state(const std::string& folder, folder_state& state,
                       std::string& why);

// The picture name the state holds; "" for no state, or one that cannot be
// read, is not a regular file or is damaged.
std::string read_current_picture(const folder_state& state);

// Replaces the state with picture, atomically (a new file renamed over the
// old one); false with the reason in why.
bool write_current_picture(const folder_state& state,
                           const std::string& picture, std::string& why);

// What each monitor showed after the last run that gave each its own
// picture, if that run's last picture is still the place; else none.
monitor_pictures read_monitor_pictures(const folder_state& state,
                                       const std::string& place);

// Replaces that record with shown, atomically; false with the reason in why.
bool write_monitor_pictures(const folder_state& state,
                            const monitor_pictures& shown, std::string& why);

// Removes the record, for a run that set one picture on every monitor.
void forget_monitor_pictures(const folder_state& state);

// Releases the lock and closes both descriptors.
void unlock_folder_state(folder_state& state);

#endif  // FOLDERWALL_LINUX_STATE_FOLDER_STATE_H_
