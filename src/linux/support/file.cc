/*
 * Closes a descriptor at the end of its scope and fills a buffer from one, repeating short and
 * interrupted reads.
 */
#include "linux/support/file.h"

#include <errno.h>
#include <unistd.h>

fd_closer::~fd_closer() {
  if (fd >= 0) close(fd);
}

bool read_exactly(int fd, unsigned char* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, into + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}
