#include "common/image_scan.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace {

struct dir_closer {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool is_dot_entry(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Only links and file systems that report no type need a status query.
bool is_regular_file_at(int dir_fd, const char* name) {
  struct stat status;
  return fstatat(dir_fd, name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// Notes a file passed over for its name; a link (or an entry of no reported
// type) costs a status query only while a name can still be kept.
void note_left_out(int dir_fd, const dirent* entry, left_out_files& left_out) {
  if (left_out.names.size() >= max_left_out_names) {
    if (entry->d_type == DT_REG) left_out.more = true;
    return;
  }
  if (entry->d_type == DT_REG || is_regular_file_at(dir_fd, entry->d_name)) {
    left_out.names.emplace_back(entry->d_name);
  }
}

}  // namespace

std::optional<std::vector<std::string>> collect_image_files(
    const std::string& current_dir, left_out_files* left_out) {
  std::unique_ptr<DIR, dir_closer> dir(opendir(current_dir.c_str()));
  if (!dir) return std::nullopt;
  const int dir_fd = dirfd(dir.get());
  std::vector<std::string> image_files;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    const unsigned char type = entry->d_type;
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
    if (is_dot_entry(entry->d_name)) continue;
    if (!has_image_extension(entry->d_name)) {
      if (left_out != nullptr) note_left_out(dir_fd, entry, *left_out);
      continue;
    }
    if (type != DT_REG && !is_regular_file_at(dir_fd, entry->d_name)) continue;
    image_files.emplace_back(entry->d_name);
  }
  // readdir's own error stays in errno for the caller: closing the folder
  // may change it.
  if (const int error = errno; error != 0) {
    dir.reset();
    errno = error;
    return std::nullopt;
  }
  return image_files;
}
