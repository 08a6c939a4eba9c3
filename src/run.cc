#include "run.h"

#include "image_scan.h"
#include "wallpaper_setter.h"

int run_folderwall() {
  const std::optional<native_string> current_dir = read_working_dir();
  if (!current_dir) return exit_folder_unreadable;
  // The scan ends before the first change, so the run never sees its own
  // effects and the folder is listed exactly once.
  const std::optional<std::vector<native_string>> image_files =
      collect_image_files(*current_dir);
  if (!image_files) return exit_folder_unreadable;
  bool any_accepted = false;
  for (const native_string& img : *image_files) {
    // Plain text on purpose: at a drive root ("E:\") this doubles the
    // backslash, exactly as the folder and name are given.
    native_string img_path;
    img_path.reserve(current_dir->size() + 1 + img.size());
    img_path.append(*current_dir).append(1, path_separator).append(img);
    any_accepted |= set_wallpaper(img_path);
  }
  return image_files->empty() || any_accepted ? exit_ok : exit_all_refused;
}
