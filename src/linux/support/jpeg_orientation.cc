#include "linux/support/jpeg_orientation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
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

}  // namespace

int jpeg_orientation(const std::string& path) {
  const fd_closer fd{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) return 0;
  unsigned char marker[4];
  if (pread(fd.fd, marker, 3, 0) != 3 || marker[0] != 0xFF ||
      marker[1] != 0xD8 || marker[2] != 0xFF) {
    return 0;
  }
  for (int64_t at = 2; at < marker_bytes_limit;) {
    if (pread(fd.fd, marker, 4, at) != 4 || marker[0] != 0xFF) return 0;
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
      std::string segment(length - 2, '\0');
      if (pread(fd.fd, segment.data(), segment.size(), at + 4) !=
          static_cast<ssize_t>(segment.size())) {
        return 0;
      }
      if (segment.compare(0, 6, std::string("Exif\0\0", 6)) == 0) {
        return tiff_orientation(
            reinterpret_cast<const unsigned char*>(segment.data()) + 6,
            segment.size() - 6);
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
