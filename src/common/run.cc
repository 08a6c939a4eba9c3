#include "common/run.h"

#include "common/exit_status.h"
#include "common/image_scan.h"

int run_folderwall() {
  const std::optional<native_string> current_dir = read_working_dir();
  if (!current_dir) return status_folder_unreadable;
  // The scan ends before the first change, so the run never sees its own
  // effects and the folder is listed exactly once.
  const std::optional<std::vector<native_string>> image_files =
      collect_image_files(*current_dir);
  if (!image_files) return status_folder_unreadable;
  return apply_wallpaper(*current_dir, *image_files);
}
