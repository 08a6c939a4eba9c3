#include "lx_desktop_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "picture_support.h"

bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

pid_t start_daemon(const std::vector<std::string>& argv, const std::string& log,
                   const std::vector<std::string>& env) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    for (const std::string& change : env) {
      const size_t eq = change.find('=');
      setenv(change.substr(0, eq).c_str(), change.c_str() + eq + 1, 1);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

namespace {

// Whether pid has ended: reaped here if it is our child, else a zombie
// waiting for its own parent, or gone.
bool has_ended(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, comm, state;
  // comm has no spaces for the programs started here.
  return !(stat >> pid_field >> comm >> state) || state == "Z";
}

}  // namespace

void stop_process(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!wait_until([&] { return has_ended(pid); }, std::chrono::seconds(5))) {
    kill(pid, SIGKILL);
    wait_until([&] { return has_ended(pid); });
  }
  pid = 0;
}

long screen_pixel(int x, int y) {
  const std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
  const program_result shot = run_command(
      {"import", "-window", "root", "-crop", crop, "-depth", "8", "rgb:-"});
  if (shot.status != 0 || shot.out.size() != 3) return -1;
  return static_cast<long>(static_cast<unsigned char>(shot.out[0])) << 16 |
         static_cast<long>(static_cast<unsigned char>(shot.out[1])) << 8 |
         static_cast<unsigned char>(shot.out[2]);
}

::testing::AssertionResult screen_shows(uint32_t rgb, int x, int y) {
  long seen = -1;
  const auto near = [&] {
    if ((seen = screen_pixel(x, y)) < 0) return false;
    for (int shift = 0; shift <= 16; shift += 8) {
      if (abs(static_cast<int>((seen >> shift) & 0xff) -
              static_cast<int>((rgb >> shift) & 0xff)) > 2) {
        return false;
      }
    }
    return true;
  };
  if (wait_until(near)) return ::testing::AssertionSuccess();
  char text[80];
  snprintf(text, sizeof text, "pixel %d,%d is %06lX, not %06X", x, y, seen,
           rgb);
  return ::testing::AssertionFailure() << text;
}

std::set<std::string> window_ids() {
  const program_result tree = run_command({"xwininfo", "-root", "-tree"});
  std::set<std::string> ids;
  std::istringstream lines(tree.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t start = line.find("0x");
    if (start == std::string::npos) continue;
    ids.insert(line.substr(start, line.find(' ', start) - start));
  }
  return ids;
}

std::string folder_with_picture(const std::string& folder,
                                const std::string& file, uint32_t rgb,
                                int width, int height) {
  const std::string dir = make_test_dir(folder);
  const std::string path = dir + "/" + file;
  make_picture(path, rgb, width, height);
  return path;
}

std::string make_last_entry_text(const std::string& folder) {
  const std::vector<std::string> names = list_dir(folder);
  if (names.size() != 2) {
    ADD_FAILURE() << folder << " holds " << names.size() << " entries, not 2";
    return "";
  }
  make_broken_picture(folder + "/" + names[1], broken_picture::text);
  return folder + "/" + names[0];
}
