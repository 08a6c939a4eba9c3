#ifndef FOLDERWALL_LINUX_PICTURE_FILE_H_
#define FOLDERWALL_LINUX_PICTURE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

// An open picture being checked: its descriptor, its size in bytes, and its
// first bytes (up to a few kB), read once, where its headers mostly lie.
struct picture_file {
  int fd;
  int64_t size;
  const unsigned char* head;
  size_t head_size;
};

// Reads exactly size bytes at offset; false at the end of the file or on an
// error.
bool read_at(const picture_file& file, int64_t offset, void* into, size_t size);

// The walks that look at every byte of a picture (its checksums, the end of
// its scans) read it forward through one buffer of window_bytes, a few
// large reads instead of one for each chunk or marker.
constexpr size_t window_bytes = 256 * 1024;
struct file_window {
  const picture_file& file;
  // Allocated at the first read, no larger than the file needs, and never
  // cleared: the bytes are read into it.
  std::unique_ptr<unsigned char[]> buffer = nullptr;
  size_t capacity = 0;
  int64_t start = 0;
  size_t size = 0;
};

// The bytes of the file from offset on, at least want of them (at most
// window_bytes) unless the file ends first; got says how many there are.
// nullptr, with got 0, past the end or on an error.
const unsigned char* window_at(file_window& window, int64_t offset, size_t want,
                               size_t& got);

#endif  // FOLDERWALL_LINUX_PICTURE_FILE_H_
