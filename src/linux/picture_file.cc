/*
 * Serves a picture's bytes from the head in memory where it covers the request and otherwise
 * through pread, with window_at refilling its buffer through read_at.
 */
#include "linux/picture_file.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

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

// A pointer into the buffer holds only until a later call refills the window.
const unsigned char* window_at(file_window& window, int64_t offset, size_t want,
                               size_t& got) {
  const picture_file& file = window.file;
  got = 0;
  if (offset < 0 || offset >= file.size) return nullptr;
  const size_t left = static_cast<size_t>(file.size - offset);
  if (static_cast<uint64_t>(offset) + want <= file.head_size ||
      file.head_size == static_cast<uint64_t>(file.size)) {
    got = static_cast<size_t>(file.head_size - static_cast<size_t>(offset));
    return file.head + offset;
  }
  // With a full window from 0, 8 bytes at 262140 would end at 262148, past 262144, so it refills
  // from 262140; were only 4 bytes left in the file, min keeps the window.
  if (offset < window.start ||
      static_cast<uint64_t>(offset - window.start) + std::min(want, left) >
          window.size) {
    const size_t size = std::min(window_bytes, left);
    if (window.capacity < size) {
      window.buffer.reset(new unsigned char[size]);
      window.capacity = size;
    }
    window.start = offset;
    // Emptied first, so that after a failed read no later call takes the partly overwritten buffer
    // for valid bytes.
    window.size = 0;
    if (!read_at(file, offset, window.buffer.get(), size)) return nullptr;
    window.size = size;
  }
  got = window.size - static_cast<size_t>(offset - window.start);
  return window.buffer.get() + (offset - window.start);
}
