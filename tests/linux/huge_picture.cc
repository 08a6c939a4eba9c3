#include "huge_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "picture_support.h"

namespace {

// How much of the declared picture the file carries, before compression.
constexpr size_t raw_bytes_written = 16 << 20;

}  // namespace

void make_png_declaring(const std::string& path, int width, int height) {
  std::string header = be32_bytes(static_cast<uint32_t>(width)) +
                       be32_bytes(static_cast<uint32_t>(height));
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey, no interlace
  // Each row: filter type 0, then black pixels.
  const size_t row_bytes = 1 + (static_cast<size_t>(width) + 7) / 8;
  const size_t rows_written = std::min<size_t>(
      height, std::max<size_t>(1, raw_bytes_written / row_bytes));
  const std::string rows(rows_written * row_bytes, '\0');
  write_bytes(path, "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header) +
                        png_chunk("IDAT", zlib_compress(rows)) +
                        png_chunk("IEND", ""));
}

void declare_jpeg_size(const std::string& path, unsigned frame, int width,
                       int height) {
  std::string bytes = read_bytes(path);
  // Markers from the start: FF xx, then a big-endian length that counts
  // itself; the frame header holds precision, height, width.
  size_t at = 2;
  while (at + 9 < bytes.size() &&
         static_cast<unsigned char>(bytes[at]) == 0xff) {
    const unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == frame) {
      bytes[at + 5] = static_cast<char>(height >> 8);
      bytes[at + 6] = static_cast<char>(height & 0xff);
      bytes[at + 7] = static_cast<char>(width >> 8);
      bytes[at + 8] = static_cast<char>(width & 0xff);
      write_bytes(path, bytes);
      return;
    }
    at += 2 + (static_cast<unsigned char>(bytes[at + 2]) << 8 |
               static_cast<unsigned char>(bytes[at + 3]));
  }
  ADD_FAILURE() << "no frame header " << std::hex << frame << " in " << path;
}

void make_jpeg_declaring(const std::string& path, int width, int height) {
  make_picture(path, 0x406080, 16, 16, "jpeg");
  declare_jpeg_size(path, 0xc0, width, height);
}
