// A module planted where FOLDERWALL_X_MODULE_DIR points: its constructor,
// which runs as soon as it is loaded, leaves a file naming the effective
// user it ran as, where FOLDERWALL_PLANTED_MARKER says.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void leave_marker() {
  const char* marker = getenv("FOLDERWALL_PLANTED_MARKER");
  if (marker == nullptr) return;
  const int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const std::string text = "euid " + std::to_string(geteuid()) + "\n";
  if (write(fd, text.data(), text.size()) < 0) {
    // The file's existence is what the test looks for.
  }
  close(fd);
}

}  // namespace
