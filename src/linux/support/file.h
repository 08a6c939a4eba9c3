#ifndef FOLDERWALL_LINUX_SUPPORT_FILE_H_
#define FOLDERWALL_LINUX_SUPPORT_FILE_H_

#include <cstddef>

// Closes a file descriptor at the end of its scope.
struct fd_closer {
  int fd;
  ~fd_closer();
};

// Reads exactly size bytes from fd into into; false on an error or when the
// file ends first.
bool read_exactly(int fd, unsigned char* into, size_t size);

#endif  // FOLDERWALL_LINUX_SUPPORT_FILE_H_
