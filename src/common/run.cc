#include "common/run.h"

#include <errno.h>

#include "common/exit_status.h"
#include "common/image_scan.h"

namespace {

// Taken at once, before anything else can overwrite errno.
int folder_unreadable(int* folder_error) {
  if (folder_error != nullptr) *folder_error = errno;
  return status_folder_unreadable;
}

}  // namespace

int run_folderwall(int* folder_error) {
  const std::optional<native_string> current_dir = read_working_dir();
  if (!current_dir) return folder_unreadable(folder_error);
  // The scan ends before the first change, so the run never sees its own
  // effects and the folder is listed exactly once.
  left_out_files left_out;
  const std::optional<std::vector<native_string>> image_files =
      collect_image_files(*current_dir, &left_out);
  if (!image_files) return folder_unreadable(folder_error);
  return apply_wallpaper(*current_dir, *image_files, left_out);
}
