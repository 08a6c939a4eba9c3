/*
 * Picks a format by the signature in the bytes of the head already in memory, then takes width and
 * height from the places where that format stores them, decoding no pixels. The GIF size comes
 * straight from the head; the other readers fetch their bytes again with read_at, and only the
 * JPEG one has to walk. A failed read and an unknown layout both give nullopt, while a declared
 * side of zero is passed on as it stands.
 */
#include "linux/picture_bound.h"

#include <string.h>

#include "linux/support/bytes.h"

namespace {

// The most markers walked to a JPEG's frame header.
constexpr int max_jpeg_markers = 4096;

uint16_t be16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

std::optional<picture_size> png_size(const picture_file& file) {
  unsigned char header[24];
  if (!read_at(file, 0, header, sizeof header) ||
      memcmp(header + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  const uint32_t width = be32(header + 16), height = be32(header + 20);
  // A larger value would turn negative in the int fields of picture_size.
  if (width > 0x7fffffff || height > 0x7fffffff) return std::nullopt;
  return picture_size{static_cast<int>(width), static_cast<int>(height)};
}

// The first frame header (SOF0 to SOF15 but DHT, JPG and DAC) before the
// first scan.
std::optional<picture_size> jpeg_size(const picture_file& file) {
  int64_t at = 2;
  unsigned char marker[9];
  for (int walked = 0; walked < max_jpeg_markers; ++walked) {
    if (!read_at(file, at, marker, 2) || marker[0] != 0xFF) break;
    if (marker[1] == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone: no length follows them, so only their two bytes are skipped.
    if (marker[1] == 0x01 || (marker[1] >= 0xD0 && marker[1] <= 0xD8)) {
      at += 2;
      continue;
    }
    if (marker[1] == 0xDA || marker[1] == 0xD9) break;
    if (!read_at(file, at, marker, 4)) break;
    const bool frame = marker[1] >= 0xC0 && marker[1] <= 0xCF &&
                       marker[1] != 0xC4 && marker[1] != 0xC8 &&
                       marker[1] != 0xCC;
    if (frame) {
      if (!read_at(file, at, marker, sizeof marker)) break;
      // Height comes before width: FF C0 00 11 08 02 58 03 20 gives 800 x 600.
      return picture_size{be16(marker + 7), be16(marker + 5)};
    }
    // The length counts its own two bytes but not the marker's, so a segment at 2 with length 16
    // leads to 20. Even a length of 0 moves forward.
    at += 2 + be16(marker + 2);
  }
  return std::nullopt;
}

std::optional<picture_size> webp_size(const picture_file& file) {
  unsigned char header[30];
  if (!read_at(file, 0, header, sizeof header) ||
      memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WEBP", 4) != 0) {
    return std::nullopt;
  }
  const unsigned char* chunk = header + 12;
  if (memcmp(chunk, "VP8X", 4) == 0) {
    const auto u24 = [](const unsigned char* p) {
      return int{p[0]} | int{p[1]} << 8 | int{p[2]} << 16;
    };
    // VP8X and VP8L store each side less one: a stored 799 means 800.
    return picture_size{1 + u24(chunk + 12), 1 + u24(chunk + 15)};
  }
  if (memcmp(chunk, "VP8L", 4) == 0 && chunk[8] == 0x2F) {
    const uint32_t bits = le32(chunk + 9);
    return picture_size{1 + static_cast<int>(bits & 0x3FFF),
                        1 + static_cast<int>(bits >> 14 & 0x3FFF)};
  }
  if (memcmp(chunk, "VP8 ", 4) == 0) {
    // The top two bits of each field are a scaling hint, not part of the size.
    return picture_size{le16(chunk + 14) & 0x3FFF, le16(chunk + 16) & 0x3FFF};
  }
  return std::nullopt;
}

std::optional<picture_size> bmp_size(const picture_file& file) {
  unsigned char header[26];
  if (!read_at(file, 0, header, 18)) return std::nullopt;
  const uint32_t info_size = le32(header + 14);
  if (info_size == 12 && read_at(file, 0, header, 22)) {
    return picture_size{le16(header + 18), le16(header + 20)};
  }
  if (info_size >= 40 && read_at(file, 0, header, 26)) {
    const int64_t width = static_cast<int32_t>(le32(header + 18));
    const int64_t height = static_cast<int32_t>(le32(header + 22));
    const int64_t side = 0x7fffffff;
    // Keeps out -2147483648, whose negation does not fit an int; a negative height only means rows
    // stored top down.
    if (width < -side || width > side || height < -side || height > side) {
      return std::nullopt;
    }
    return picture_size{static_cast<int>(width < 0 ? -width : width),
                        static_cast<int>(height < 0 ? -height : height)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<picture_size> header_declared_size(const picture_file& file) {
  // The GIF branch reads up to head[9].
  if (file.head_size < 10) return std::nullopt;
  const unsigned char* head = file.head;
  if (memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return png_size(file);
  if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    return jpeg_size(file);
  }
  if (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0) {
    return picture_size{le16(head + 6), le16(head + 8)};
  }
  if (head[0] == 'B' && head[1] == 'M') return bmp_size(file);
  if (memcmp(head, "RIFF", 4) == 0) return webp_size(file);
  return std::nullopt;
}
