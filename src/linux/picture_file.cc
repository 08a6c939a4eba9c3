#include "linux/picture_file.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

bool read_at(const picture_file& file, int64_t offset, void* into,
             size_t size) {
  auto* out = static_cast<unsigned char*>(into);
  if (offset >= 0 && static_cast<uint64_t>(offset) + size <= file.head_size) {
    memcpy(out, file.head + offset, size);
    return true;
  }
  while (size > 0) {
    const ssize_t got = pread(file.fd, out, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}
