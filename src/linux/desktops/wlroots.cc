// wlroots compositors with no desktop of their own (labwc, niri, river):
// the background is whatever swaybg draws, and swaybg has no IPC, so a
// change is a new swaybg. The old ones end only once the new picture is on
// the screen: the background mapped last is drawn on top, so ending them
// first would show the bare compositor between the two.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "linux/desktop.h"
#include "linux/support/deadline.h"
#include "linux/support/process_args.h"
#include "linux/support/wayland_screen.h"

namespace {

using deadline_clock = std::chrono::steady_clock;

constexpr char swaybg_name[] = "swaybg";
// How often swaybg is looked at while it starts where the screen cannot be
// read (where it can, each reading waits for a frame): a frame at 60 Hz.
constexpr auto read_interval = std::chrono::milliseconds(16);
// The last resort, where the screen cannot tell (the same picture again, an
// output under a full-screen window, no screencopy): swaybg connected and
// asleep this long with no CPU time spent has drawn and waits in its event
// loop. It draws 25-60 ms after its start on labwc, up to 120 ms with every
// core busy (bench/wlroots_bench.sh).
constexpr auto swaybg_idle_time = std::chrono::milliseconds(300);
// What of swaybg's stderr is kept to find its error in: it logs a line or
// two for each output before it.
constexpr size_t max_reason_size = 16384;

// What /proc/PID/stat says of a process: its state letter, the CPU time it
// has used and when it started, both in clock ticks.
struct process_stat {
  char state = '?';
  unsigned long long cpu_ticks = 0;
  unsigned long long start_ticks = 0;
};

// A small /proc file whole (stat, comm); false when it cannot be read.
bool read_small_file(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[1024];
  text.clear();
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0 && text.size() < 4096) {
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return n == 0;
}

bool read_stat(pid_t pid, process_stat& stat) {
  std::string text;
  if (!read_small_file("/proc/" + std::to_string(pid) + "/stat", text)) {
    return false;
  }
  // The name in parentheses may hold anything: fields count from its end.
  const size_t end = text.rfind(')');
  if (end == std::string::npos || end + 2 >= text.size()) return false;
  std::vector<std::string> fields;
  size_t start = end + 2;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string::npos) space = text.size();
    fields.push_back(text.substr(start, space - start));
    start = space + 1;
  }
  // After the name: state is field 3, utime 14, stime 15, starttime 22.
  if (fields.size() < 20 || fields[0].size() != 1) return false;
  stat.state = fields[0][0];
  stat.cpu_ticks = strtoull(fields[11].c_str(), nullptr, 10) +
                   strtoull(fields[12].c_str(), nullptr, 10);
  stat.start_ticks = strtoull(fields[19].c_str(), nullptr, 10);
  return true;
}

// The socket a WAYLAND_DISPLAY value names, as libwayland resolves it:
// relative names live in XDG_RUNTIME_DIR, unset is wayland-0. With no
// XDG_RUNTIME_DIR a relative name reaches nothing, and matches no socket.
std::string wayland_socket(std::string display, const std::string& runtime) {
  if (display.empty()) display = "wayland-0";
  if (display[0] == '/') return display;
  if (runtime.empty()) return "";
  return runtime + "/" + display;
}

// swaybg's full path from PATH; empty when no executable one is there.
std::string find_swaybg() {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + swaybg_name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

// Starts swaybg with args (its -o, -i and -m groups), in a session of its
// own with no parent of ours to outlive, stdin and stdout on /dev/null and
// stderr into a pipe whose read end goes into stderr_fd; its PID, or -1
// with the reason in why.
pid_t start_swaybg(const std::string& program,
                   const std::vector<std::string>& args, int& stderr_fd,
                   std::string& why) {
  // Made before the fork: the child only calls what is async-signal-safe.
  std::vector<const char*> argv = {swaybg_name};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  int err_pipe[2], pid_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    why = std::string("cannot make a pipe: ") + strerror(errno);
    return -1;
  }
  if (pipe2(pid_pipe, O_CLOEXEC) != 0) {
    why = std::string("cannot make a pipe: ") + strerror(errno);
    close(err_pipe[0]);
    close(err_pipe[1]);
    return -1;
  }
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = null_fd < 0 ? -1 : fork();
  if (child == 0) {
    // Only async-signal-safe calls from here: the program may have threads.
    setsid();
    const pid_t swaybg = fork();
    if (swaybg != 0) {
      const ssize_t written = write(pid_pipe[1], &swaybg, sizeof swaybg);
      _exit(written == sizeof swaybg ? 0 : 1);
    }
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // Nothing else of its starter's: a pipe the caller waits on to end must
    // not stay open in swaybg for as long as it draws.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
      for (int fd = 3; fd < 4096; ++fd) close(fd);
    }
    // Once the picture shows, nobody reads its stderr: a later message must
    // fail to write, not end swaybg.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(program.c_str(), const_cast<char* const*>(argv.data()));
    const char failed[] = "cannot run swaybg";
    const ssize_t ignored = write(STDERR_FILENO, failed, sizeof failed - 1);
    (void)ignored;
    _exit(127);
  }
  const int fork_error = errno;
  if (null_fd >= 0) close(null_fd);
  close(err_pipe[1]);
  close(pid_pipe[1]);
  pid_t swaybg = -1;
  if (child > 0) {
    ssize_t n;
    while ((n = read(pid_pipe[0], &swaybg, sizeof swaybg)) < 0 &&
           errno == EINTR) {
    }
    if (n != sizeof swaybg) swaybg = -1;
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(pid_pipe[0]);
  if (swaybg <= 0) {
    why = std::string("cannot start swaybg: ") +
          strerror(child < 0 ? fork_error : EAGAIN);
    close(err_pipe[0]);
    return -1;
  }
  stderr_fd = err_pipe[0];
  return swaybg;
}

// Reads what swaybg wrote to stderr into text, waiting at most timeout;
// false once it closed the pipe, which it does only by ending.
bool still_running(int stderr_fd, std::chrono::milliseconds timeout,
                   std::string& text) {
  pollfd ready{stderr_fd, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char chunk[512];
  const ssize_t n = read(stderr_fd, chunk, sizeof chunk);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  if (text.size() < max_reason_size) {
    text.append(
        chunk, std::min(static_cast<size_t>(n), max_reason_size - text.size()));
  }
  return true;
}

// What swaybg says when it cannot read or decode the picture; it then
// stays running, drawing nothing.
constexpr char picture_failure[] = "Failed to load background image";

// The line of swaybg's stderr that tells why it failed, without the time and
// source position before it ("2027-01-04 21:13:23 - [main.c:282] "): the
// picture's failure where there is one, else the last line.
std::string swaybg_reason(const std::string& text) {
  std::string line;
  const size_t failure = text.find(picture_failure);
  if (failure != std::string::npos) {
    line = text.substr(failure, text.find('\n', failure) - failure);
  } else {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
    const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    line = text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1));
    const size_t position = line.find("] ");
    if (line.find(" - [") != std::string::npos && position != std::string::npos)
      line.erase(0, position + 2);
  }
  return line.empty() ? "swaybg ended at once, saying nothing" : line;
}

// Ends the swaybg processes of this user drawing on this compositor that
// started before ours, each verified again through its pidfd so that a PID
// reused meanwhile is never signalled.
void end_older_swaybgs(pid_t ours, unsigned long long our_start,
                       const std::string& socket) {
  if (socket.empty()) return;
  for (const unsigned long found : user_processes_named("swaybg")) {
    const pid_t pid = static_cast<pid_t>(found);
    if (pid == ours) continue;
    process_stat before;
    std::vector<std::string> env;
    if (!read_stat(pid, before) || before.start_ticks >= our_start ||
        !process_environment(found, env)) {
      continue;
    }
    const std::string theirs =
        wayland_socket(environment_value(env, "WAYLAND_DISPLAY"),
                       environment_value(env, "XDG_RUNTIME_DIR"));
    if (theirs != socket) continue;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) continue;
    process_stat again;
    if (read_stat(pid, again) && again.start_ticks == before.start_ticks) {
      syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
    }
    close(pidfd);
  }
}

// Whether process pid holds a socket: swaybg's connection to the compositor.
bool holds_socket(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    char target[64];
    const ssize_t n =
        readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (n > 0 && std::string_view(target, n).rfind("socket:", 0) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Whether every output shows something other than it did before.
bool all_changed(const std::vector<output_reading>& before,
                 const std::vector<output_reading>& now) {
  if (now.size() != before.size()) return false;
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i].samples == before[i].samples) return false;
  }
  return true;
}

// The compositor's display, WAYLAND_DISPLAY; nullptr with why if unset.
const char* compositor_display(std::string& why) {
  const char* display = getenv("WAYLAND_DISPLAY");
  if (display != nullptr && *display != '\0') return display;
  why = "WAYLAND_DISPLAY is not set, so the compositor cannot be reached";
  return nullptr;
}

// Where the waits on the compositor end: the run's deadline, or the
// desktop's 5 s from now where the run keeps none.
deadline_clock::time_point wait_deadline() {
  const int ms_left = desktop_ms_left();
  return deadline_clock::now() +
         std::chrono::milliseconds(
             ms_left > 0 ? ms_left : desktop_deadline_seconds * 1000);
}

// A new swaybg with args. Unreached where there is no compositor or no
// swaybg to ask; refused when swaybg ends at once for any reason but the
// picture's; skipped when it cannot read a picture (why: its line); set once
// every output shows a change, or, where the screen cannot tell, once
// swaybg has drawn and gone idle.
set_result show_with_swaybg(const std::vector<std::string>& args,
                            std::string& why) {
  const char* display = compositor_display(why);
  if (display == nullptr) return set_result::unreached;
  const std::string program = find_swaybg();
  if (program.empty()) {
    why =
        "swaybg, which draws the wallpaper here, is not on PATH: install "
        "the package swaybg";
    return set_result::unreached;
  }
  const auto deadline = wait_deadline();
  bool can_read = false;
  std::string read_error;
  wayland_screen* screen = open_wayland_screen(deadline, can_read, read_error);
  // Read before swaybg starts: one that had drawn by the first reading
  // would leave the wait to the last resort (one run in six, when read
  // while it loads).
  std::vector<output_reading> before, now;
  if (can_read) can_read = read_outputs(screen, deadline, before, read_error);
  int stderr_fd = -1;
  const pid_t swaybg = start_swaybg(program, args, stderr_fd, why);
  if (swaybg < 0) {
    if (screen != nullptr) close_wayland_screen(screen);
    return set_result::refused;
  }
  process_stat started;
  read_stat(swaybg, started);
  std::string said;
  bool shown = false, ended = false;
  process_stat last = started;
  auto idle_since = deadline_clock::time_point::max();
  while (deadline_clock::now() < deadline) {
    // A reading waits for the compositor's next frame itself.
    if (!still_running(stderr_fd,
                       can_read ? std::chrono::milliseconds(0) : read_interval,
                       said)) {
      ended = true;
      break;
    }
    if (said.find(picture_failure) != std::string::npos) break;
    if (can_read) {
      // A screen that stops being readable (an output unplugged) leaves
      // swaybg's idleness to tell.
      can_read = read_outputs(screen, deadline, now, read_error);
      if (can_read && all_changed(before, now)) {
        shown = true;
        break;
      }
    }
    process_stat stat;
    if (read_stat(swaybg, stat)) {
      const bool idle = stat.state == 'S' && stat.cpu_ticks == last.cpu_ticks &&
                        holds_socket(swaybg);
      const auto at = deadline_clock::now();
      if (!idle) {
        idle_since = deadline_clock::time_point::max();
      } else if (idle_since == deadline_clock::time_point::max()) {
        idle_since = at;
      } else if (at - idle_since >= swaybg_idle_time) {
        shown = true;
        break;
      }
      last = stat;
    }
  }
  if (screen != nullptr) close_wayland_screen(screen);
  // Whatever else it has said by now: the picture may have failed on one
  // output while another changed.
  for (pollfd more{stderr_fd, POLLIN, 0};
       !ended && said.size() < max_reason_size && poll(&more, 1, 0) > 0;) {
    ended = !still_running(stderr_fd, std::chrono::milliseconds(0), said);
  }
  close(stderr_fd);
  if (said.find(picture_failure) != std::string::npos) {
    if (!ended) kill(swaybg, SIGTERM);
    why = swaybg_reason(said);
    return set_result::skipped;
  }
  if (ended) {
    why = swaybg_reason(said);
    return set_result::refused;
  }
  if (!shown) {
    // Never shown: no later swaybg of ours stacks on it.
    kill(swaybg, SIGTERM);
    note_desktop_timeout();
    why = "swaybg did not show the picture in time";
    return set_result::unreached;
  }
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  const std::string runtime_dir = runtime != nullptr ? runtime : "";
  end_older_swaybgs(swaybg, started.start_ticks,
                    wayland_socket(display, runtime_dir));
  return set_result::set;
}

set_result set_wlroots_wallpaper(const std::string& image_path,
                                 std::string& why) {
  return show_with_swaybg({"-o", "*", "-i", image_path, "-m", "fill"}, why);
}

// Every output the compositor listed last, mirrors included: each gets the
// picture of the monitor with its rectangle.
std::vector<desktop_monitor> listed_outputs;

// The outputs wl_output describes, by the names swaybg's -o takes.
set_result list_wlroots_outputs(std::vector<desktop_monitor>& monitors,
                                std::string& why) {
  if (compositor_display(why) == nullptr) return set_result::unreached;
  const auto deadline = wait_deadline();
  bool can_read = false;
  wayland_screen* screen = open_wayland_screen(deadline, can_read, why);
  if (screen == nullptr) return set_result::unreached;
  const std::vector<wayland_output_place> places = output_places(screen);
  close_wayland_screen(screen);
  listed_outputs.clear();
  for (const wayland_output_place& place : places) {
    if (place.name.empty()) {
      why =
          "the compositor does not name its outputs (wl_output 4), which "
          "swaybg needs for a picture on each";
      return set_result::unreached;
    }
    if (place.width <= 0 || place.height <= 0) continue;
    listed_outputs.push_back(
        {place.name, place.x, place.y, place.width, place.height});
  }
  monitors = listed_outputs;
  return set_result::set;
}

// One swaybg with an "-o NAME -i PATH -m fill" group for each output. A
// picture it cannot load is told by its path in swaybg's line.
set_result set_wlroots_per_monitor(const std::vector<desktop_monitor>& monitors,
                                   const std::vector<std::string>& paths,
                                   size_t& failed, std::string& why) {
  failed = paths.size();
  std::vector<std::string> args;
  for (const desktop_monitor& output : listed_outputs) {
    for (size_t m = 0; m < monitors.size() && m < paths.size(); ++m) {
      const desktop_monitor& monitor = monitors[m];
      if (monitor.x == output.x && monitor.y == output.y &&
          monitor.width == output.width && monitor.height == output.height) {
        args.insert(args.end(),
                    {"-o", output.name, "-i", paths[m], "-m", "fill"});
        break;
      }
    }
  }
  const set_result result = show_with_swaybg(args, why);
  if (result == set_result::skipped) {
    // The longest path named, so that a.png never stands for b a.png.
    size_t longest = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      if (why.find(paths[i]) != std::string::npos &&
          paths[i].size() > longest) {
        longest = paths[i].size();
        failed = i;
      }
    }
  }
  return result;
}

// labwc's sessions, niri's and river's name themselves; "wlroots" is what
// labwc adds after its own name, and what other wlroots compositors set.
constexpr const char* wlroots_names[] = {"labwc", "niri", "river", "wlroots",
                                         nullptr};

}  // namespace

const desktop_backend wlroots_desktop{"swaybg",
                                      wlroots_names,
                                      set_wlroots_wallpaper,
                                      nullptr,
                                      false,
                                      true,
                                      false,
                                      list_wlroots_outputs,
                                      set_wlroots_per_monitor};
