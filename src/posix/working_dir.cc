/*
 * Retries getcwd with a doubled buffer (256, 512, 1024 and so on) until the path fits.
 */
#include <errno.h>
#include <unistd.h>

#include "common/run.h"

std::optional<std::string> read_working_dir() {
  std::string dir(256, '\0');
  while (getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    dir.resize(dir.size() * 2);
  }
  dir.resize(dir.find('\0'));
  return dir;
}
