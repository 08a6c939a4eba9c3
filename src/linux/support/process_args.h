#ifndef FOLDERWALL_LINUX_SUPPORT_PROCESS_ARGS_H_
#define FOLDERWALL_LINUX_SUPPORT_PROCESS_ARGS_H_

#include <string>
#include <vector>

// The command line of process pid, from /proc/PID/cmdline; false with the
// reason in why.
bool process_args(unsigned long pid, std::vector<std::string>& args,
                  std::string& why);

// The environment process pid started with, from /proc/PID/environ, as
// "NAME=value" entries; false when it cannot be read (another user's).
bool process_environment(unsigned long pid, std::vector<std::string>& env);

// The value of name in env's entries; empty when it is unset or empty.
std::string environment_value(const std::vector<std::string>& env,
                              const std::string& name);

// The processes of this user (by real user ID) whose name in
// /proc/PID/comm is name, in /proc's order.
std::vector<unsigned long> user_processes_named(const std::string& name);

// The last value args (argv[0] first) give the option --long_name or
// -short_name, written as --long=V, --long V, -sV or -s V; fallback when
// none does. Options end at "--".
std::string option_value(const std::vector<std::string>& args,
                         const std::string& long_name, char short_name,
                         const std::string& fallback);

#endif  // FOLDERWALL_LINUX_SUPPORT_PROCESS_ARGS_H_
