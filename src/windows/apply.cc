#include "common/exit_status.h"
#include "common/run.h"
#include "windows/wallpaper_setter.h"

// Windows checks each picture itself and keeps the last one it accepts, so
// every picture is handed over, in order, whatever it answers.
int apply_wallpaper(const std::wstring& current_dir,
                    const std::vector<std::wstring>& image_files,
                    const left_out_files&) {
  bool any_accepted = false;
  for (const std::wstring& img : image_files) {
    // Plain text on purpose: at a drive root ("E:\") this doubles the
    // backslash, exactly as the folder and name are given.
    std::wstring img_path;
    img_path.reserve(current_dir.size() + 1 + img.size());
    img_path.append(current_dir).append(1, path_separator).append(img);
    any_accepted |= set_wallpaper(img_path);
  }
  return image_files.empty() || any_accepted ? status_ok : status_all_refused;
}
