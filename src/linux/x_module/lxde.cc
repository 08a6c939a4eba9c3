#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "linux/desktop.h"
#include "linux/support/key_file.h"
#include "linux/support/process_args.h"
#include "linux/support/socket.h"
#include "linux/support/x11.h"
#include "linux/x_module/x_module.h"

namespace {

using steady = std::chrono::steady_clock;

// One deadline for connecting, sending, pcmanfm's redraw (it closes the
// connection after it) and its settings file appearing.
constexpr auto exchange_timeout = std::chrono::seconds(5);
// How often a connection is tried again while pcmanfm's backlog is full.
constexpr auto connect_retry_interval = std::chrono::milliseconds(10);
// How often the settings file is looked at while pcmanfm writes it: a stat,
// and a read only when the file changed. (An inotify watch would wake at the
// change, but closing one costs the run 5 to 25 ms in the kernel.)
constexpr auto file_poll_interval = std::chrono::milliseconds(1);
// The profile of a pcmanfm started without --profile (LXDE uses "LXDE").
constexpr char default_profile[] = "default";
// The monitor the socket's --set-wallpaper changes.
constexpr char settings_file[] = "desktop-items-0.conf";
constexpr char settings_group[] = "*";

struct fd_deleter {
  void operator()(const int* fd) const {
    close(*fd);
    delete fd;
  }
};
using fd_ptr = std::unique_ptr<int, fd_deleter>;

// The whole of a small file (pcmanfm's settings); false when it cannot be
// read.
bool read_small_file(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return n == 0;
}

// Where a symbolic link points, "" when it cannot be read.
std::string link_target(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The working folder as GLib's g_get_current_dir gives it, as pcmanfm's own
// client sends it: PWD when it names this folder, else getcwd's.
std::string current_dir() {
  const char* pwd = getenv("PWD");
  struct stat dot {};
  struct stat named {};
  if (pwd != nullptr && stat(".", &dot) == 0 && stat(pwd, &named) == 0 &&
      dot.st_dev == named.st_dev && dot.st_ino == named.st_ino) {
    return pwd;
  }
  std::string dir(4096, '\0');
  while (getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    dir.resize(dir.size() * 2);
  }
  dir.resize(strlen(dir.c_str()));
  return dir;
}

bool is_pcmanfm_desktop(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  const bool pcmanfm =
      (hint.res_class != nullptr &&
       strcasecmp(hint.res_class, "pcmanfm") == 0) ||
      (hint.res_name != nullptr && strcasecmp(hint.res_name, "pcmanfm") == 0);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (!pcmanfm) return false;
  const std::vector<unsigned long> types = window_property_items(
      display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
      XA_ATOM, 32);
  return std::find(types.begin(), types.end(),
                   XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP",
                               False)) != types.end();
}

// pcmanfm's desktop window: one the window manager lists (a few round
// trips), else a child of the root, or a grandchild when a window manager
// frames it (two round trips per window). Windows that close meanwhile give
// X errors that mean nothing here.
bool has_desktop_window(Display* display) {
  bool found = false;
  // The windows the window manager lists (openbox lists pcmanfm's desktop
  // there); none without one.
  for (const Window listed : window_property_items(
           display, DefaultRootWindow(display),
           XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW, 1024)) {
    if (is_pcmanfm_desktop(display, listed)) {
      found = true;
      break;
    }
  }
  const std::vector<Window> children =
      found ? std::vector<Window>{}
            : window_children(display, DefaultRootWindow(display));
  for (const Window child : children) {
    if (is_pcmanfm_desktop(display, child)) found = true;
    for (const Window grandchild : window_children(display, child)) {
      if (found) break;
      if (is_pcmanfm_desktop(display, grandchild)) found = true;
    }
    if (found) break;
  }
  XSync(display, False);
  forget_x_errors();
  return found;
}

// pcmanfm's single-instance socket for DISPLAY, named as pcmanfm names it:
// host and display number from DISPLAY (none, on Wayland alone: display 0),
// in GLib's user runtime folder.
bool socket_path(std::string& path, std::string& why) {
  const char* name = getenv("DISPLAY");
  const char* colon = name != nullptr ? strrchr(name, ':') : nullptr;
  if (name != nullptr && colon == nullptr) {
    why = "DISPLAY names no display number, so pcmanfm's socket is unknown";
    return false;
  }
  path = user_runtime_dir() + "/pcmanfm-socket-" +
         (name != nullptr
              ? std::string(name, colon) + "-" + std::to_string(atoi(colon + 1))
              : std::string("-0"));
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    why = "the path of pcmanfm's socket is too long: " + path;
    return false;
  }
  return true;
}

int remaining_ms(steady::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - steady::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

std::string timed_out() {
  return "pcmanfm did not finish the change within " +
         std::to_string(exchange_timeout.count()) + " s";
}

// Waits until fd is ready for events; false with the reason at the deadline.
bool wait_ready(int fd, short events, steady::time_point deadline,
                std::string& why) {
  switch (wait_for_socket(fd, events, deadline)) {
    case socket_wait::ready:
      return true;
    case socket_wait::timed_out:
      why = timed_out();
      return false;
    case socket_wait::failed:
      break;
  }
  why = std::string("cannot wait for pcmanfm: ") + strerror(errno);
  return false;
}

// Connects without blocking past the deadline (a full backlog answers
// EAGAIN); the socket is non-blocking. failure is unreached when nothing
// listens at path, refused otherwise.
fd_ptr connect_socket(const std::string& path, steady::time_point deadline,
                      std::string& why, set_result& failure) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd_ptr fd(
      new int(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
  if (*fd < 0) {
    why = std::string("cannot open a socket: ") + strerror(errno);
    return nullptr;
  }
  while (connect(*fd, reinterpret_cast<const sockaddr*>(&address),
                 sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN && remaining_ms(deadline) > 0) {
      std::this_thread::sleep_for(connect_retry_interval);
      continue;
    }
    if (errno == EAGAIN) {
      why = timed_out();
      return nullptr;
    }
    why = "cannot reach pcmanfm at " + path + ": " + strerror(errno);
    failure = set_result::unreached;
    return nullptr;
  }
  return fd;
}

// Sends the request, ends it, and waits for pcmanfm to close the
// connection, which it does once the desktop is redrawn.
bool send_request(int fd, const std::string& request,
                  steady::time_point deadline, std::string& why) {
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n =
        send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
    } else if (errno == EAGAIN) {
      if (!wait_ready(fd, POLLOUT, deadline, why)) return false;
    } else if (errno != EINTR) {
      why = std::string("cannot send to pcmanfm: ") + strerror(errno);
      return false;
    }
  }
  if (shutdown(fd, SHUT_WR) != 0) {
    why = std::string("cannot end the request to pcmanfm: ") + strerror(errno);
    return false;
  }
  for (;;) {
    char ignored[256];
    const ssize_t n = recv(fd, ignored, sizeof ignored, 0);
    if (n == 0) return true;
    if (n > 0 || errno == EINTR) continue;
    if (errno != EAGAIN) {
      why = std::string("pcmanfm's connection failed: ") + strerror(errno);
      return false;
    }
    if (!wait_ready(fd, POLLIN, deadline, why)) return false;
  }
}

// One line of the request, escaped as pcmanfm's own client does: every
// byte below 0x20 or from 0x7F up as an octal escape (a raw one makes
// pcmanfm abort), so the line is printable ASCII.
std::string request_line(const std::string& text) {
  return c_escaped(text) + "\n";
}

// _NET_CURRENT_DESKTOP of the root window, 0 without a window manager.
unsigned long current_workspace(Display* display) {
  unsigned long workspace = 0;
  root_property_value(display, "_NET_CURRENT_DESKTOP", XA_CARDINAL, workspace);
  return workspace;
}

// What pcmanfm's settings for monitor 0 say about image_path.
enum class stored_state { stored, not_yet, not_per_workspace };

// "wallpaper", or with wallpaper_common false the current workspace's
// "wallpaperN"; pcmanfm 1.3.2 never saves that one (it writes the keys below
// it), so then the change is shown but not kept.
stored_state stores_wallpaper(const std::string& settings,
                              const std::string& image_path,
                              unsigned long workspace) {
  std::string text;
  std::vector<key_file_entry> entries;
  if (!read_small_file(settings, text) || !parse_key_file(text, entries)) {
    return stored_state::not_yet;
  }
  const std::optional<bool> common =
      key_file_boolean(entries, settings_group, "wallpaper_common");
  const bool per_workspace = common && !*common;
  const std::string key =
      per_workspace ? "wallpaper" + std::to_string(workspace) : "wallpaper";
  const std::optional<std::string> value =
      key_file_string(entries, settings_group, key);
  if (value && image_path == *value) return stored_state::stored;
  return per_workspace ? stored_state::not_per_workspace
                       : stored_state::not_yet;
}

// The config folder of process pid as GLib gives pcmanfm its own, from the
// environment pid runs with: XDG_CONFIG_HOME (a relative one from its working
// folder), else HOME/.config, else the account's home; this program's own
// when the environment cannot be read.
std::string config_home_of(unsigned long pid) {
  std::vector<std::string> env;
  if (!process_environment(pid, env)) return user_config_dir();
  std::string config = environment_value(env, "XDG_CONFIG_HOME");
  if (!config.empty()) {
    if (config.front() == '/') return config;
    const std::string cwd =
        link_target("/proc/" + std::to_string(pid) + "/cwd");
    return !cwd.empty() ? cwd + "/" + config : config;
  }
  const bool has_home =
      std::any_of(env.begin(), env.end(), [](const std::string& entry) {
        return entry.compare(0, 5, "HOME=") == 0;
      });
  if (has_home) return environment_value(env, "HOME") + "/.config";
  const passwd* account = getpwuid(getuid());
  return std::string(account != nullptr ? account->pw_dir : "") + "/.config";
}

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

// On Wayland pcmanfm (Raspberry Pi OS's) draws the desktop on the layer
// shell, with no X window to find it by: its socket tells instead.
bool on_wayland() { return is_set(getenv("WAYLAND_DISPLAY")); }

// The inode of the socket listening at path, from /proc/net/unix (lines
// "Num RefCount Protocol Flags Type St Inode Path"; Flags 00010000 is a
// listening socket); 0 when none listens there.
unsigned long listening_inode(const std::string& path) {
  std::ifstream table("/proc/net/unix");
  std::string line;
  const std::string end = " " + path;
  while (std::getline(table, line)) {
    if (line.size() <= end.size() ||
        line.compare(line.size() - end.size(), end.size(), end) != 0) {
      continue;
    }
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state;
    unsigned long inode = 0;
    if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode &&
        flags == "00010000") {
      return inode;
    }
  }
  return 0;
}

// The process of this user's named pcmanfm that holds socket inode, by its
// open files; 0 when none does.
unsigned long socket_holder(unsigned long inode) {
  const std::string target = "socket:[" + std::to_string(inode) + "]";
  for (const unsigned long pid : user_processes_named("pcmanfm")) {
    DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (fds == nullptr) continue;
    bool holds = false;
    while (const dirent* fd = readdir(fds)) {
      char link[64];
      const ssize_t n = readlinkat(dirfd(fds), fd->d_name, link, sizeof link);
      if (n > 0 && target.compare(0, std::string::npos, link,
                                  static_cast<size_t>(n)) == 0) {
        holds = true;
        break;
      }
    }
    closedir(fds);
    if (holds) return pid;
  }
  return 0;
}

// Whether args (argv[0] first) hold option before any "--".
bool has_option(const std::vector<std::string>& args, const char* option) {
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == option) return true;
  }
  return false;
}

// On Wayland: whether the pcmanfm listening at path draws the desktop, as
// the sessions start it (pcmanfm --desktop), told without connecting: a
// connection that sends nothing opens a window, and a request to a file
// manager alone pops up a dialog. Unreached with the reason in why if not.
bool socket_draws_desktop(const std::string& path, std::string& why) {
  const unsigned long inode = listening_inode(path);
  if (inode == 0) {
    why = "pcmanfm is not drawing the desktop: nothing listens at " + path;
    return false;
  }
  const unsigned long pid = socket_holder(inode);
  std::vector<std::string> args;
  if (pid == 0 || !process_args(pid, args, why)) {
    why = "pcmanfm is not drawing the desktop: " + path +
          " is no pcmanfm's of this user";
    return false;
  }
  if (!has_option(args, "--desktop")) {
    why = "pcmanfm is not drawing the desktop: the pcmanfm at " + path +
          " (process " + std::to_string(pid) + ") runs as a file manager only";
    return false;
  }
  return true;
}

// The settings files pcmanfm may store the change in: on X, monitor 0's
// (the one --set-wallpaper changes); on Wayland, where Raspberry Pi OS's
// pcmanfm keeps one per monitor by its connector (desktop-items-HDMI-A-1.conf)
// beside monitor 0's, every one in the profile folder.
std::vector<std::string> settings_files(const std::string& folder,
                                        bool wayland) {
  std::vector<std::string> files{folder + "/" + settings_file};
  if (!wayland) return files;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return files;
  const std::string start = "desktop-items-";
  const std::string end = ".conf";
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > start.size() + end.size() &&
        name.compare(0, start.size(), start) == 0 &&
        name.compare(name.size() - end.size(), end.size(), end) == 0 &&
        name != settings_file) {
      files.push_back(folder + "/" + name);
    }
  }
  closedir(dir);
  return files;
}

}  // namespace

// Unreached when pcmanfm cannot be asked: no display, or no pcmanfm drawing
// the desktop on it.
set_result set_lxde_wallpaper(const std::string& image_path, std::string& why) {
  const steady::time_point deadline = steady::now() + exchange_timeout;
  const x_error_scope errors("LXDE");
  const bool wayland = on_wayland();
  std::string path;
  display_ptr display;
  if (wayland) {
    if (!socket_path(path, why)) return set_result::refused;
    if (!socket_draws_desktop(path, why)) return set_result::unreached;
  } else {
    display = open_display(why);
    if (!display) return set_result::unreached;
    // Only a pcmanfm drawing the desktop may be asked: one that is not pops
    // up a modal dialog, and a connection without a request opens a window.
    if (!has_desktop_window(display.get())) {
      why =
          std::string("pcmanfm is not drawing the desktop on the X display ") +
          DisplayString(display.get()) + ": it has no desktop window there";
      return set_result::unreached;
    }
    if (!socket_path(path, why)) return set_result::refused;
  }
  const std::string request =
      request_line(current_dir()) +
      std::to_string(display ? DefaultScreen(display.get()) : 0) +
      "\n--set-wallpaper\n" + request_line(image_path);
  set_result failure = set_result::refused;
  fd_ptr fd = connect_socket(path, deadline, why, failure);
  if (!fd) return failure;
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  if (getsockopt(*fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0) {
    peer.pid = 0;
  }
  if (!send_request(*fd, request, deadline, why)) return set_result::refused;
  fd.reset();

  // The profile of the pcmanfm at the other end and its environment name
  // its settings folder.
  std::vector<std::string> args;
  if (peer.pid <= 0 ||
      !process_args(static_cast<unsigned long>(peer.pid), args, why)) {
    if (peer.pid <= 0) why = "cannot tell which process pcmanfm's socket is";
    return set_result::refused;
  }
  const std::string folder =
      config_home_of(static_cast<unsigned long>(peer.pid)) + "/pcmanfm/" +
      option_value(args, "profile", 'p', default_profile);
  // pcmanfm writes a file from an idle callback after the redraw, by a
  // rename into its folder: a new inode, a new time or a new size.
  const unsigned long workspace =
      display ? current_workspace(display.get()) : 0;
  stored_state state = stored_state::not_yet;
  std::vector<std::pair<std::string, struct stat>> seen;
  for (;;) {
    for (const std::string& settings : settings_files(folder, wayland)) {
      struct stat now {};
      const bool exists = stat(settings.c_str(), &now) == 0;
      auto known = std::find_if(seen.begin(), seen.end(), [&](const auto& f) {
        return f.first == settings;
      });
      if (known != seen.end() && exists && now.st_ino == known->second.st_ino &&
          now.st_size == known->second.st_size &&
          now.st_mtim.tv_sec == known->second.st_mtim.tv_sec &&
          now.st_mtim.tv_nsec == known->second.st_mtim.tv_nsec) {
        continue;
      }
      if (known == seen.end()) {
        seen.emplace_back(settings, now);
      } else {
        known->second = now;
      }
      state = stores_wallpaper(settings, image_path, workspace);
      if (state == stored_state::stored) return set_result::set;
    }
    if (remaining_ms(deadline) == 0) break;
    std::this_thread::sleep_for(file_poll_interval);
  }
  const std::string settings =
      folder + "/" + (wayland ? "desktop-items-<monitor>.conf" : settings_file);
  why = state == stored_state::not_per_workspace
            ? "pcmanfm shows the picture but did not store it in " + settings +
                  ": with a picture per workspace (wallpaper_common=0) it "
                  "does not keep the current workspace's"
            : "pcmanfm did not store the wallpaper in " + settings;
  return set_result::refused;
}

bool lxde_draws_desktop() {
  const x_error_scope errors("Lubuntu");
  std::string why;
  if (on_wayland()) {
    std::string path;
    return socket_path(path, why) && socket_draws_desktop(path, why);
  }
  display_ptr display = open_display(why);
  return display && has_desktop_window(display.get());
}
