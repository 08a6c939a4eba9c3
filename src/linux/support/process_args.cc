/*
 * Reads facts about running processes from /proc and picks single values out of them. A caller can
 * find process IDs by name, fetch a process's arguments or environment as a list of strings, then
 * look up an option or variable in that list. Each call reads /proc afresh, and a process may end
 * between two calls, so every read can fail.
 */
#include "linux/support/process_args.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole of a /proc file, "" when it cannot be read: plain reads, since a
// stream would link the C++ runtime's locales into the program (a megabyte
// to map and 2,000 relocations more at every start).
std::string read_proc_file(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  // Read until the end, since /proc files report no useful size beforehand; a signal's
  // interruption is retried, not taken for the end.
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

// The NUL-separated strings of /proc/PID/NAME; false when there are none.
bool read_proc_strings(unsigned long pid, const char* name,
                       std::vector<std::string>& strings, std::string& path) {
  path = "/proc/" + std::to_string(pid) + "/" + name;
  const std::string bytes = read_proc_file(path);
  if (bytes.empty()) return false;
  strings.clear();
  size_t start = 0;
  while (start < bytes.size()) {
    // Empty strings are kept: "a\0\0b\0" gives "a", "" and "b". The closing NUL adds no fourth
    // one, and a last string without a NUL still counts.
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    strings.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return true;
}

}  // namespace

bool process_args(unsigned long pid, std::vector<std::string>& args,
                  std::string& why) {
  std::string path;
  // A process that has ended, or a zombie, has no command line.
  if (!read_proc_strings(pid, "cmdline", args, path)) {
    why = "cannot read the command line of process " + std::to_string(pid) +
          " from " + path;
    return false;
  }
  return true;
}

bool process_environment(unsigned long pid, std::vector<std::string>& env) {
  std::string path;
  return read_proc_strings(pid, "environ", env, path);
}

std::string environment_value(const std::vector<std::string>& env,
                              const std::string& name) {
  // The '=' keeps PATH from matching "PATHS=x". The first match wins.
  const std::string prefix = name + "=";
  for (const std::string& entry : env) {
    if (entry.compare(0, prefix.size(), prefix) == 0) {
      return entry.substr(prefix.size());
    }
  }
  return "";
}

std::string option_value(const std::vector<std::string>& args,
                         const std::string& long_name, char short_name,
                         const std::string& fallback) {
  const std::string long_option = "--" + long_name;
  const std::string short_option = std::string("-") + short_name;
  std::string value = fallback;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg == long_option || arg == short_option) {
      // The next argument is taken whatever it looks like, even "--", and skipped by the loop. An
      // option that ends the list leaves value as it was.
      if (i + 1 < args.size()) value = args[++i];
    } else if (arg.compare(0, long_option.size() + 1, long_option + "=") == 0) {
      value = arg.substr(long_option.size() + 1);
    } else if (arg.size() > 2 && arg.compare(0, 2, short_option) == 0) {
      value = arg.substr(2);
    }
  }
  return value;
}

std::vector<unsigned long> user_processes_named(const std::string& name) {
  std::vector<unsigned long> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const uid_t uid = getuid();
  while (const dirent* entry = readdir(proc)) {
    char* rest = nullptr;
    const unsigned long pid = strtoul(entry->d_name, &rest, 10);
    // Names such as "self" give 0 and "12ab" leaves a rest, so only process folders pass.
    if (pid == 0 || *rest != '\0') continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    struct stat owner {};
    if (stat(dir.c_str(), &owner) != 0 || owner.st_uid != uid) continue;
    const std::string comm = read_proc_file(dir + "/comm");
    // comm ends in a newline, cut off here. The kernel keeps only 15 bytes of a program's name, so
    // a longer name finds nothing.
    if (comm.substr(0, comm.find('\n')) == name) found.push_back(pid);
  }
  closedir(proc);
  return found;
}
