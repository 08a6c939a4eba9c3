#include "linux/state/folder_state.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "linux/support/sha256.h"

namespace {

// A name is at most 255 bytes on Linux; anything longer is damage.
constexpr size_t max_state_size = 4096;

// The state holds the name and one NUL byte, which no name contains.
constexpr char state_end = '\0';

// Beside it, what each monitor showed, in a file of its own: the place's
// file stays as older runs read it.
constexpr char monitors_suffix[] = ".monitors";
// Room for a few dozen monitors' names and pictures.
constexpr size_t max_monitors_size = 65536;

std::string system_reason(const char* what) {
  return std::string(what) + ": " + strerror(errno);
}

// mkdir -p with mode 0700 for what is missing, as the XDG spec asks.
bool make_dirs(const std::string& path, std::string& why) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = slash == std::string::npos
                ? strerror(errno)
                : system_reason(("cannot make " + part).c_str());
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

// Removes what stands at name in dir_fd, file or empty folder alike.
void remove_entry(int dir_fd, const char* name) {
  if (unlinkat(dir_fd, name, 0) != 0 && (errno == EISDIR || errno == EPERM)) {
    unlinkat(dir_fd, name, AT_REMOVEDIR);
  }
}

// Opens the regular file name in dir_fd without following a link; a link,
// folder or other entry in its place is removed once and the open retried.
int open_lock_file(int dir_fd, const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd =
        openat(dir_fd, name.c_str(),
               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      return fd;
    }
    const int error = errno;
    if (fd >= 0) close(fd);
    remove_entry(dir_fd, name.c_str());
    errno = error;
  }
  return -1;
}

// HOME when set, even empty, else the user's entry in the password
// database, else "/": as GLib's g_get_home_dir finds it.
std::string home_dir() {
  if (const char* home = getenv("HOME")) return home;
  std::string buffer(16384, '\0');
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

// The bytes of the regular file name in the state folder, at most max of
// them; "" when it cannot be read, is not a regular file or is larger.
std::string read_entry(const folder_state& state, const std::string& name,
                       size_t max) {
  if (state.dir_fd < 0) return "";
  const int fd = openat(state.dir_fd, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size <= static_cast<off_t>(max)) {
    text.resize(max + 1);
    size_t size = 0;
    for (;;) {
      const ssize_t got = read(fd, &text[size], text.size() - size);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0) size = 0;
        break;
      }
      size += static_cast<size_t>(got);
      if (size == text.size()) break;
    }
    text.resize(size);
  }
  close(fd);
  return text.size() > max ? "" : text;
}

}  // namespace

std::string state_dir() {
  const char* state_home = getenv("XDG_STATE_HOME");
  if (state_home != nullptr && state_home[0] == '/') {
    return std::string(state_home) + "/folderwall";
  }
  return home_dir() + "/.local/state/folderwall";
}

bool lock_folder_state(const std::string& folder, folder_state& state,
                       std::string& why) {
  const std::string dir = state_dir();
  if (dir[0] != '/') {
    why = "no home folder to keep it in";
    return false;
  }
  if (!make_dirs(dir, why)) return false;
  state.dir_fd =
      open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (state.dir_fd < 0) {
    why = strerror(errno);
    return false;
  }
  state.file = sha256_hex(folder);
  const std::string lock = state.file + ".lock";
  // A run that found the lock file damaged may have replaced it after this
  // one opened it: the lock counts only on the file that is there now.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = open_lock_file(state.dir_fd, lock);
    if (fd < 0) break;
    int locked;
    do {
      locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat held, there;
    if (locked == 0 && fstat(fd, &held) == 0 &&
        fstatat(state.dir_fd, lock.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
      state.lock_fd = fd;
      return true;
    }
    const int error = errno;
    close(fd);
    errno = locked == 0 ? ESTALE : error;
  }
  why = system_reason(("cannot lock " + lock).c_str());
  unlock_folder_state(state);
  return false;
}

std::string read_current_picture(const folder_state& state) {
  std::string text = read_entry(state, state.file, max_state_size);
  // The name, then its end, nothing else; a name names an entry.
  if (text.size() < 2 || text.size() > max_state_size ||
      text.back() != state_end) {
    return "";
  }
  text.pop_back();
  if (text.find(state_end) != std::string::npos ||
      text.find('/') != std::string::npos || text == "." || text == "..") {
    return "";
  }
  return text;
}

namespace {

// Replaces file in the state folder with text, atomically (a new file
// renamed over the old one); false with the reason in why.
bool replace_entry(const folder_state& state, const std::string& file,
                   const std::string& text, std::string& why) {
  const std::string fresh = file + ".new";
  // Under the lock, so no other run writes this name meanwhile.
  remove_entry(state.dir_fd, fresh.c_str());
  const int fd =
      openat(state.dir_fd, fresh.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = system_reason(("cannot write " + fresh).c_str());
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  const int write_error = done == text.size() ? 0 : errno;
  if (close(fd) != 0 || write_error != 0) {
    if (write_error != 0) errno = write_error;
    why = system_reason(("cannot write " + fresh).c_str());
    unlinkat(state.dir_fd, fresh.c_str(), 0);
    return false;
  }
  // rename replaces a link itself, never what it points to; a folder in the
  // state's place has to go first.
  int renamed =
      renameat(state.dir_fd, fresh.c_str(), state.dir_fd, file.c_str());
  if (renamed != 0 &&
      (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST)) {
    unlinkat(state.dir_fd, file.c_str(), AT_REMOVEDIR);
    renamed = renameat(state.dir_fd, fresh.c_str(), state.dir_fd, file.c_str());
  }
  if (renamed != 0) {
    why = system_reason(("cannot replace " + file).c_str());
    unlinkat(state.dir_fd, fresh.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

bool write_current_picture(const folder_state& state,
                           const std::string& picture, std::string& why) {
  std::string text = picture;
  text += state_end;
  return replace_entry(state, state.file, text, why);
}

void unlock_folder_state(folder_state& state) {
  // Closing the lock's only descriptor releases it.
  if (state.lock_fd >= 0) close(state.lock_fd);
  if (state.dir_fd >= 0) close(state.dir_fd);
  state.lock_fd = -1;
  state.dir_fd = -1;
}

monitor_pictures read_monitor_pictures(const folder_state& state,
                                       const std::string& place) {
  // Name and picture, each ended by a NUL, for every monitor.
  const std::string text =
      read_entry(state, state.file + monitors_suffix, max_monitors_size);
  std::vector<std::string> fields;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find(state_end, start);
    if (end == std::string::npos) return {};
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (fields.empty() || fields.size() % 2 != 0) return {};
  monitor_pictures shown;
  for (size_t i = 0; i < fields.size(); i += 2) {
    const std::string& picture = fields[i + 1];
    if (fields[i].empty() || picture.empty() ||
        picture.find('/') != std::string::npos) {
      return {};
    }
    shown.emplace_back(fields[i], picture);
  }
  // Written with the place it ended at: a run since that kept only the
  // place (an older folderwall's too) left it behind.
  if (shown.back().second != place) return {};
  return shown;
}

bool write_monitor_pictures(const folder_state& state,
                            const monitor_pictures& shown, std::string& why) {
  std::string text;
  for (const auto& [name, picture] : shown) {
    text.append(name).append(1, state_end).append(picture).append(1, state_end);
  }
  return replace_entry(state, state.file + monitors_suffix, text, why);
}

void forget_monitor_pictures(const folder_state& state) {
  if (state.dir_fd >= 0)
    unlinkat(state.dir_fd, (state.file + monitors_suffix).c_str(), 0);
}
