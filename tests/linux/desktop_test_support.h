#ifndef FOLDERWALL_DESKTOP_TEST_SUPPORT_H_
#define FOLDERWALL_DESKTOP_TEST_SUPPORT_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a run of the real program gave.
struct program_result {
  int status;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// How to start it: the folder to run in, environment changes ("NAME=value"
// sets, "NAME" alone unsets) and arguments.
struct program_run {
  std::string folder;
  std::vector<std::string> env = {};
  std::vector<std::string> args = {};
  bool remove_folder_first = false;  // run in a folder deleted under it
};

// Runs the folderwall program under test (its path is in the environment
// variable FOLDERWALL_PROGRAM) and waits for it.
program_result run_program(const program_run& run);

// Runs the program as run_program does, traced, and kills it with SIGKILL
// as it enters its first write into a file under dir: a crash at the worst
// moment for what it keeps there (status 128 + 9 then).
program_result run_program_killed_at_write(const program_run& run,
                                           const std::string& dir);

// Runs any command the same way (program looked up in PATH).
program_result run_command(const std::vector<std::string>& argv,
                           const std::string& folder = ".");

// Names, kinds, sizes and contents of a folder's entries, sorted: equal
// before and after a run when the run changed nothing in it.
std::string folder_snapshot(const std::string& folder);

// A fresh folder under the test's own temporary directory.
std::string make_test_dir(const std::string& name);

// Polls done every 50 ms until it holds (true) or timeout has passed (false);
// done is always asked once more at the end.
bool wait_for(const std::function<bool()>& done,
              std::chrono::milliseconds timeout);

// False once process pid has ended, even before its parent reaps it (so it
// serves for daemons a start script runs).
bool is_running(pid_t pid);

// Ends process pid, this process's child or not: SIGTERM, SIGKILL after
// 10 s; returns once it is gone.
void end_process(pid_t pid);

// Starts a daemon with env changes ("NAME=value"), its output appended to
// log ("" throws it away), or its standard output on stdout_fd when that is
// given; it gets SIGTERM if the test binary dies first.
pid_t start_daemon(const std::vector<std::string>& argv,
                   const std::vector<std::string>& env = {},
                   const std::string& log = "", int stdout_fd = -1);

// "#RRGGBB", or "no colour" when none could be read: what failures print.
std::string hex(std::optional<uint32_t> rgb);

// The colour at the centre of an X screen as ImageMagick's `import -window
// root` captures it (desktop windows included), 0xRRGGBB; display "" is
// DISPLAY's, or with no DISPLAY, WAYLAND_DISPLAY's as grim captures it.
// None when the capture fails.
std::optional<uint32_t> root_centre(const std::string& display = "");

// The colour of the root window's pixel at x, y, captured the same way.
std::optional<uint32_t> root_pixel(int x, int y,
                                   const std::string& display = "");

#endif  // FOLDERWALL_DESKTOP_TEST_SUPPORT_H_
