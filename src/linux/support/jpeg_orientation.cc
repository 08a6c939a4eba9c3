#include "linux/support/jpeg_orientation.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "linux/report.h"
#include "linux/support/file.h"

namespace {

// How far into the file the markers before the first scan are read: EXIF
// sits in the first segments, and one segment is at most 64 kB.
constexpr int64_t marker_bytes_limit = int64_t{1} << 20;
constexpr uint16_t orientation_tag = 0x0112;
constexpr uint16_t short_type = 3;

uint16_t get16(const unsigned char* p, bool big_endian) {
  return big_endian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                    : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t get32(const unsigned char* p, bool big_endian) {
  return big_endian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 |
                          uint32_t{p[2]} << 8 | p[3]
                    : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 |
                          uint32_t{p[1]} << 8 | p[0];
}

// The orientation in an Exif segment's TIFF data (after "Exif\0\0"); 0 when
// it holds none.
int tiff_orientation(const unsigned char* tiff, size_t size) {
  if (size < 8) return 0;
  bool big_endian;
  if (memcmp(tiff, "MM\0*", 4) == 0) {
    big_endian = true;
  } else if (memcmp(tiff, "II*\0", 4) == 0) {
    big_endian = false;
  } else {
    return 0;
  }
  const uint32_t ifd = get32(tiff + 4, big_endian);
  if (ifd > size - 2 || ifd < 8) return 0;
  const uint16_t count = get16(tiff + ifd, big_endian);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t{ifd} + 2 + size_t{i} * 12;
    if (entry + 12 > size) return 0;
    const unsigned char* p = tiff + entry;
    if (get16(p, big_endian) != orientation_tag) continue;
    if (get16(p + 2, big_endian) != short_type || get32(p + 4, big_endian) != 1)
      return 0;
    const uint16_t value = get16(p + 8, big_endian);
    return value >= 1 && value <= 8 ? value : 0;
  }
  return 0;
}

// The walk reads the file forward a few kB at a time, enough for the
// markers before an Exif segment and most such segments whole; a longer
// segment (at most 64 kB) is read by itself into a buffer grown for it.
constexpr size_t block_bytes = 4096;
struct block_reader {
  int fd;
  int64_t start = 0;
  size_t size = 0;
  size_t capacity = block_bytes;
  std::unique_ptr<unsigned char[]> block{new unsigned char[block_bytes]};
};

// The size bytes (at most 64 kB) at offset, read with the block after them
// when the block held does not have them; nullptr where the file ends first.
const unsigned char* bytes_at(block_reader& in, int64_t offset, size_t size) {
  if (offset < in.start ||
      static_cast<uint64_t>(offset - in.start) + size > in.size) {
    if (size > in.capacity) {
      in.block.reset(new unsigned char[size]);
      in.capacity = size;
    }
    const size_t want = std::max(size, block_bytes);
    in.start = offset;
    in.size = 0;
    // The bytes after size are read only as far as one read gives them.
    while (in.size < size) {
      const ssize_t got = pread(in.fd, in.block.get() + in.size, want - in.size,
                                offset + static_cast<int64_t>(in.size));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      in.size += static_cast<size_t>(got);
    }
    if (in.size < size) return nullptr;
  }
  return in.block.get() + (offset - in.start);
}

}  // namespace

int jpeg_orientation(const std::string& path) {
  const fd_closer fd{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) return 0;
  block_reader in{fd.fd};
  const unsigned char* start = bytes_at(in, 0, 3);
  if (start == nullptr || start[0] != 0xFF || start[1] != 0xD8 ||
      start[2] != 0xFF) {
    return 0;
  }
  for (int64_t at = 2; at < marker_bytes_limit;) {
    const unsigned char* marker = bytes_at(in, at, 4);
    if (marker == nullptr || marker[0] != 0xFF) return 0;
    // Fill bytes before a marker.
    if (marker[1] == 0xFF) {
      ++at;
      continue;
    }
    // The first scan, or the end: no orientation before it.
    if (marker[1] == 0xDA || marker[1] == 0xD9) return 0;
    const size_t length = size_t{marker[2]} << 8 | marker[3];
    if (length < 2) return 0;
    if (marker[1] == 0xE1 && length >= 2 + 6 + 8) {
      const unsigned char* segment = bytes_at(in, at + 4, length - 2);
      if (segment == nullptr) return 0;
      if (memcmp(segment, "Exif\0\0", 6) == 0) {
        return tiff_orientation(segment + 6, length - 2 - 6);
      }
    }
    at += 2 + static_cast<int64_t>(length);
  }
  return 0;
}

std::string shown_on_its_side(const std::string& path, const char* desktop) {
  if (jpeg_orientation(path) < 5) return "";
  const size_t slash = path.rfind('/');
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  return printable(name) + " is shown on its side: " + desktop +
         " does not turn photos upright by their EXIF orientation; turn the "
         "picture itself to show it upright";
}
