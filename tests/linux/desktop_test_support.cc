#include "desktop_test_support.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/test_support.h"
#include "picture_support.h"

extern char** environ;

namespace {

std::string slurp_and_remove(const std::string& path) {
  std::string text = read_bytes(path);
  unlink(path.c_str());
  return text;
}

// Everything a child needs between fork and exec, made before the fork: a
// test's other threads (GDBus's, a stand-in peer's) may hold the allocator's
// lock at that moment, so the child makes only async-signal-safe calls.
struct exec_plan {
  std::string program;  // argv[0] found in the new environment's PATH
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// This process's environment with changes ("NAME=value" sets, "NAME" alone
// unsets) applied.
std::vector<std::string> changed_environment(
    const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    env.emplace_back(*entry);
  }
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& entry) {
                               return entry.size() > name.size() &&
                                      entry[name.size()] == '=' &&
                                      entry.compare(0, name.size(), name) == 0;
                             }),
              env.end());
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

// The file execvp would run for name under env's PATH, or name itself.
std::string find_program(const std::string& name,
                         const std::vector<std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& entry : env) {
    if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir =
        end == start ? "." : path.substr(start, end - start);
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

exec_plan plan_exec(const std::vector<std::string>& argv,
                    const std::vector<std::string>& env_changes) {
  exec_plan plan;
  plan.args = argv;
  plan.env = changed_environment(env_changes);
  plan.program = find_program(argv.at(0), plan.env);
  for (std::string& arg : plan.args) plan.argv.push_back(arg.data());
  plan.argv.push_back(nullptr);
  for (std::string& entry : plan.env) plan.envp.push_back(entry.data());
  plan.envp.push_back(nullptr);
  return plan;
}

// A capture file under TMPDIR, closed on exec (the child gets it as 1 or 2).
int make_capture_file(std::string& path, const char* what) {
  path = std::filesystem::temp_directory_path().string() + "/folderwall-" +
         what + "-XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) ADD_FAILURE() << "mkostemp " << path;
  return fd;
}

// Whether fd of process pid is open on a file under dir.
bool writes_under(pid_t pid, uint64_t fd, const std::string& dir) {
  const std::string link =
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  std::error_code error;
  const std::string path = std::filesystem::read_symlink(link, error).string();
  return !error && path.rfind(dir + "/", 0) == 0;
}

// Follows the traced child pid, stopped before its exec, from syscall to
// syscall, and kills it with SIGKILL as it enters a write into a file
// under dir. Returns its wait status.
int trace_until_write(pid_t pid, const std::string& dir) {
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);  // its SIGSTOP
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int pass_signal = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, pass_signal);
    pass_signal = 0;
    if (waitpid(pid, &wait_status, 0) < 0 && errno != EINTR) return -1;
    if (WIFEXITED(wait_status) || WIFSIGNALED(wait_status)) {
      return wait_status;
    }
    if (!WIFSTOPPED(wait_status)) continue;
    if (WSTOPSIG(wait_status) != (SIGTRAP | 0x80)) {
      // A signal of its own (the exec's SIGTRAP is ours).
      if (WSTOPSIG(wait_status) != SIGTRAP) pass_signal = WSTOPSIG(wait_status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY) {
      continue;
    }
    const uint64_t call = info.entry.nr;
    if ((call == SYS_write || call == SYS_pwrite64 || call == SYS_writev ||
         call == SYS_pwritev || call == SYS_pwritev2) &&
        writes_under(pid, info.entry.args[0], dir)) {
      kill(pid, SIGKILL);
    }
  }
}

// Runs argv as run says and waits for it; with kill_at_write_under, traced
// and killed as trace_until_write does.
program_result spawn(const std::vector<std::string>& argv,
                     const program_run& run,
                     const std::string& kill_at_write_under = "") {
  std::string out_path, err_path;
  const int out_fd = make_capture_file(out_path, "out");
  const int err_fd = make_capture_file(err_path, "err");
  const exec_plan plan = plan_exec(argv, run.env);
  const char* folder = run.folder.c_str();
  const bool traced = !kill_at_write_under.empty();
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(122);
    if (chdir(folder) != 0) _exit(120);
    if (run.remove_folder_first && rmdir(folder) != 0) _exit(121);
    if (traced) {
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(123);
      raise(SIGSTOP);
    }
    execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
  int wait_status = 0;
  if (traced) {
    wait_status = trace_until_write(pid, kill_at_write_under);
  } else {
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  program_result result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                         : 128 + WTERMSIG(wait_status);
  result.out = slurp_and_remove(out_path);
  result.err = slurp_and_remove(err_path);
  return result;
}

}  // namespace

program_result run_program(const program_run& run) {
  const char* program = getenv("FOLDERWALL_PROGRAM");
  if (program == nullptr) {
    ADD_FAILURE() << "FOLDERWALL_PROGRAM is not set";
    // No child can exit with -1, so this cannot be mistaken for a status of the program.
    return {-1, "", ""};
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  return spawn(argv, run);
}

program_result run_program_killed_at_write(const program_run& run,
                                           const std::string& dir) {
  std::vector<std::string> argv{getenv("FOLDERWALL_PROGRAM")};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  return spawn(argv, run, dir);
}

program_result run_command(const std::vector<std::string>& argv,
                           const std::string& folder) {
  return spawn(argv, {folder});
}

// Looks at one level only: a subfolder counts as "dir" whatever it holds, and times and
// permissions are left out. A folder that cannot be opened gives an empty snapshot.
std::string folder_snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> lines;
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(folder, error)) {
    std::ostringstream line;
    line << entry.path().filename().string() << " ";
    // Has to come before is_directory(), which follows links and would report a link to a folder
    // as a folder.
    if (entry.is_symlink()) {
      line << "-> " << fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      line << "dir";
    } else {
      line << read_bytes(entry.path().string()).size() << " "
           << std::hash<std::string>()(read_bytes(entry.path().string()));
    }
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  std::string snapshot;
  for (const std::string& line : lines) snapshot += line + "\n";
  return snapshot;
}

std::string make_test_dir(const std::string& name) {
  // Made at the first call and shared by later ones in this process, so the same name gives the
  // same folder again, with what it already holds.
  static const std::string base = make_temp_dir();
  const std::string dir = base + "/" + name;
  std::filesystem::create_directories(dir);
  return dir;
}

bool wait_for(const std::function<bool()>& done,
              std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < give_up) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Catches a condition that came true during the last sleep, and asks once even when the timeout
  // is zero.
  return done();
}

bool is_running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  // The line starts with pid, name and state. A missing file makes the reads fail, and state Z is
  // a process that has ended but is not yet reaped; both count as not running.
  std::string pid_field, comm, state;
  // comm is in parentheses and has no space in the daemons here.
  return static_cast<bool>(in >> pid_field >> comm >> state) && state != "Z";
}

void end_process(pid_t pid) {
  // kill() takes 0 as the caller's own process group and -1 as every process it may signal, and -1
  // is also what a failed fork() returns.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!wait_for([&] { return !is_running(pid); }, std::chrono::seconds(10))) {
    kill(pid, SIGKILL);
    wait_for([&] { return !is_running(pid); }, std::chrono::seconds(10));
  }
  waitpid(pid, nullptr, WNOHANG);  // reaped, if it was a child
}

std::string hex(std::optional<uint32_t> rgb) {
  if (!rgb) return "no colour";
  char text[16];
  // Padded to six digits, so 0xFF prints as #0000FF.
  snprintf(text, sizeof text, "#%06X", *rgb);
  return text;
}

namespace {

// One pixel of the root window, cropped by ImageMagick as told by crop.
std::optional<uint32_t> root_crop(const std::vector<std::string>& crop,
                                  const std::string& display) {
  static const std::string shot = make_test_dir("root shots") + "/pixel.png";
  std::vector<std::string> argv{"import"};
  if (!display.empty()) argv.insert(argv.end(), {"-display", display});
  argv.insert(argv.end(), {"-window", "root"});
  argv.insert(argv.end(), crop.begin(), crop.end());
  argv.insert(argv.end(), {"+repage", "png:" + shot});
  // Without this a failed capture could leave the previous picture to be read as the new one.
  unlink(shot.c_str());
  if (run_command(argv).status != 0) return std::nullopt;
  // The crop is a single pixel, so the centre of the picture is that pixel.
  return picture_centre(shot);
}

// Whether the screen is a Wayland compositor's alone (no X display to
// read): then grim reads it, where the compositor lets it (wlroots').
bool wayland_only(const std::string& display) {
  return display.empty() && getenv("DISPLAY") == nullptr &&
         getenv("WAYLAND_DISPLAY") != nullptr;
}

// The centre pixel of grim's shot of region (the whole screen when empty).
std::optional<uint32_t> grim_shot(const std::string& region) {
  static const std::string shot = make_test_dir("grim shots") + "/shot.png";
  std::vector<std::string> argv{"grim"};
  if (!region.empty()) argv.insert(argv.end(), {"-g", region});
  argv.push_back(shot);
  unlink(shot.c_str());
  if (run_command(argv).status != 0) return std::nullopt;
  return picture_centre(shot);
}

}  // namespace

std::optional<uint32_t> root_centre(const std::string& display) {
  if (wayland_only(display)) return grim_shot("");
  return root_crop({"-gravity", "center", "-crop", "1x1+0+0"}, display);
}

std::optional<uint32_t> root_pixel(int x, int y, const std::string& display) {
  if (wayland_only(display)) {
    return grim_shot(std::to_string(x) + "," + std::to_string(y) + " 1x1");
  }
  return root_crop(
      {"-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y)}, display);
}

pid_t start_daemon(const std::vector<std::string>& argv,
                   const std::vector<std::string>& env, const std::string& log,
                   int stdout_fd) {
  const exec_plan plan = plan_exec(argv, env);
  const char* log_path = log.empty() ? "/dev/null" : log.c_str();
  const int log_flags = log.empty() ? O_WRONLY : O_WRONLY | O_CREAT | O_APPEND;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
    const int log_fd = open(log_path, log_flags, 0600);
    if (log_fd < 0) _exit(125);
    dup2(stdout_fd >= 0 ? stdout_fd : log_fd, 1);
    dup2(log_fd, 2);
    execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    _exit(127);
  }
  return pid;
}
