/*
 * Reads another process's arguments from /proc and looks up an option's value in them.
 * process_args splits the raw bytes into the list that option_value then walks, where a later
 * setting replaces an earlier one.
 */
#include "linux/support/process_args.h"

#include <fstream>
#include <iterator>

bool process_args(unsigned long pid, std::vector<std::string>& args,
                  std::string& why) {
  const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes = in ? std::string(std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>())
                               : std::string();
  // A process that has ended, or a zombie, has no command line.
  if (bytes.empty()) {
    why = "cannot read the command line of process " + std::to_string(pid) +
          " from " + path;
    return false;
  }
  args.clear();
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    // The last argument may lack its closing NUL; empty arguments are kept, so "a\0\0b\0" gives
    // "a", "" and "b".
    if (end == std::string::npos) end = bytes.size();
    args.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return true;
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
      // Steps over the value so that it is not read as an option; an option at the very end
      // changes nothing.
      if (i + 1 < args.size()) value = args[++i];
    } else if (arg.compare(0, long_option.size() + 1, long_option + "=") == 0) {
      value = arg.substr(long_option.size() + 1);
    } else if (arg.size() > 2 && arg.compare(0, 2, short_option) == 0) {
      // With short name 'c', "-cfile" gives "file".
      value = arg.substr(2);
    }
  }
  return value;
}
