#ifndef FOLDERWALL_LINUX_PICTURE_FILE_H_
#define FOLDERWALL_LINUX_PICTURE_FILE_H_

#include <cstddef>
#include <cstdint>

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

#endif  // FOLDERWALL_LINUX_PICTURE_FILE_H_
