#include "linux/picture_header.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "linux/support/bytes.h"

namespace {

// libpng's default limits: either side, and any chunk before the image
// data; past them it stops with an error.
constexpr uint32_t png_max_side = 1000000;
constexpr uint32_t png_max_chunk = 8000000;
// What the plain reading takes on before leaving the file to GdkPixbuf:
// chunks or segments before the image data, and the bytes of one, so that
// it reads a few blocks at most.
constexpr int max_header_parts = 64;
constexpr uint32_t max_checked_chunk = 65536;
// libjpeg's largest side.
constexpr int jpeg_max_side = 65500;

// The ancillary chunks libpng reads before the image data, where an error
// in one is only a warning; with whether the standard allows it once only.
struct png_chunk_kind {
  char name[5];
  bool once;
};
constexpr png_chunk_kind png_ancillary[] = {
    {"gAMA", true},  {"cHRM", true}, {"sRGB", true},  {"iCCP", true},
    {"sBIT", true},  {"bKGD", true}, {"pHYs", true},  {"tIME", true},
    {"tRNS", true},  {"eXIf", true}, {"tEXt", false}, {"zTXt", false},
    {"iTXt", false},
};

// Whether libpng takes the bit depth for the colour type.
bool png_depth_fits(unsigned color, unsigned depth) {
  switch (color) {
    case 0:  // grey
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 ||
             depth == 16;
    case 3:  // palette
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:  // RGB
    case 4:  // grey and alpha
    case 6:  // RGBA
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// True when the checksum stored after a chunk's data is right.
bool png_checksum_right(const unsigned char* type_and_data, size_t size,
                        const unsigned char* stored) {
  const uLong crc =
      crc32(crc32(0, nullptr, 0), type_and_data, static_cast<uInt>(size));
  return crc == be32(stored);
}

// A marker segment's length word, and the bytes after it.
struct jpeg_segment {
  unsigned marker = 0;
  std::vector<unsigned char> data;
};

// Reads the big-endian 16-bit word at p.
unsigned be16(const unsigned char* p) { return unsigned{p[0]} << 8 | p[1]; }

// Whether a DQT segment's tables fill it exactly, each numbered 0 to 3 with
// 8- or 16-bit entries, as libjpeg requires.
bool jpeg_quant_tables_fit(const std::vector<unsigned char>& data,
                           bool defined[4]) {
  size_t at = 0;
  while (at < data.size()) {
    const unsigned precision = data[at] >> 4;
    const unsigned index = data[at] & 15;
    if (precision > 1 || index > 3) return false;
    at += 1 + 64 * (precision + 1);
    defined[index] = true;
  }
  return at == data.size() && !data.empty();
}

// Whether a DHT segment's tables fill it exactly, each a DC or AC table
// numbered 0 to 3 with at most 256 values.
bool jpeg_huffman_tables_fit(const std::vector<unsigned char>& data) {
  size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 17) return false;
    const unsigned index = data[at];
    if ((index & 0xEF) > 3) return false;
    size_t count = 0;
    for (size_t i = 1; i <= 16; ++i) count += data[at + i];
    if (count > 256) return false;
    at += 17 + count;
  }
  return at == data.size() && !data.empty();
}

}  // namespace

std::optional<picture_size> plain_png_size(const picture_file& file) {
  static const unsigned char signature[] = {0x89, 'P',  'N', 'G', '\r', '\n',
                                            0x1a, '\n', 0,   0,   0,    13,
                                            'I',  'H',  'D', 'R'};
  unsigned char header[33];
  if (!read_at(file, 0, header, sizeof header) ||
      memcmp(header, signature, sizeof signature) != 0 ||
      !png_checksum_right(header + 12, 17, header + 29)) {
    return std::nullopt;
  }
  const uint32_t width = be32(header + 16);
  const uint32_t height = be32(header + 20);
  const unsigned depth = header[24];
  const unsigned color = header[25];
  if (width == 0 || height == 0 || width > png_max_side ||
      height > png_max_side || !png_depth_fits(color, depth) ||
      header[26] != 0 || header[27] != 0 || header[28] > 1) {
    return std::nullopt;
  }
  bool seen[std::size(png_ancillary)] = {};
  bool palette = false;
  std::vector<unsigned char> chunk;
  int64_t at = sizeof header;
  for (int part = 0; part < max_header_parts; ++part) {
    unsigned char head[8];
    if (!read_at(file, at, head, sizeof head)) return std::nullopt;
    const uint32_t length = be32(head);
    if (memcmp(head + 4, "IDAT", 4) == 0) {
      if (length > png_max_chunk || (color == 3 && !palette)) {
        return std::nullopt;
      }
      return picture_size{static_cast<int>(width), static_cast<int>(height)};
    }
    if (length > max_checked_chunk) return std::nullopt;
    if (memcmp(head + 4, "PLTE", 4) == 0) {
      // An empty or uneven palette, or one in a grey picture, is an error or
      // a warning; a second one is an error.
      const uint32_t entries = length / 3;
      if (palette || color == 0 || color == 4 || length % 3 != 0 ||
          entries == 0 || entries > 256 ||
          (color == 3 && entries > (1u << depth))) {
        return std::nullopt;
      }
      palette = true;
    } else {
      const auto* kind =
          std::find_if(std::begin(png_ancillary), std::end(png_ancillary),
                       [&head](const png_chunk_kind& k) {
                         return memcmp(k.name, head + 4, 4) == 0;
                       });
      if (kind == std::end(png_ancillary)) return std::nullopt;
      bool& before = seen[kind - std::begin(png_ancillary)];
      if (kind->once && before) return std::nullopt;
      before = true;
    }
    // The type, the data and the checksum.
    chunk.resize(4 + size_t{length} + 4);
    if (!read_at(file, at + 4, chunk.data(), chunk.size()) ||
        !png_checksum_right(chunk.data(), 4 + size_t{length},
                            chunk.data() + 4 + length)) {
      return std::nullopt;
    }
    at += 12 + int64_t{length};
  }
  return std::nullopt;
}

std::optional<picture_size> plain_jpeg_size(const picture_file& file) {
  unsigned char start[2];
  if (!read_at(file, 0, start, 2) || start[0] != 0xFF || start[1] != 0xD8) {
    return std::nullopt;
  }
  bool quant_defined[4] = {};
  bool frame_seen = false;
  int width = 0;
  int height = 0;
  unsigned component_ids[3] = {};
  unsigned component_tables[3] = {};
  unsigned components = 0;
  jpeg_segment segment;
  int64_t at = 2;
  for (int part = 0; part < max_header_parts; ++part) {
    // A marker, after any fill bytes; nothing else between segments.
    unsigned char marker[4];
    if (!read_at(file, at, marker, 2) || marker[0] != 0xFF) {
      return std::nullopt;
    }
    if (marker[1] == 0xFF) {
      ++at;
      continue;
    }
    if (!read_at(file, at, marker, 4)) return std::nullopt;
    const unsigned length = be16(marker + 2);
    if (length < 2) return std::nullopt;
    segment.marker = marker[1];
    segment.data.resize(length - 2);
    // The whole segment must be in the file, or libjpeg waits for more.
    if (!read_at(file, at + 4, segment.data.data(), segment.data.size())) {
      return std::nullopt;
    }
    at += 2 + length;
    const std::vector<unsigned char>& d = segment.data;
    const unsigned m = segment.marker;
    if (m >= 0xC0 && m <= 0xC2) {  // baseline, extended, progressive
      if (frame_seen || d.size() < 6 || d[0] != 8) return std::nullopt;
      height = static_cast<int>(be16(&d[1]));
      width = static_cast<int>(be16(&d[3]));
      components = d[5];
      if (height == 0 || width == 0 || height > jpeg_max_side ||
          width > jpeg_max_side || (components != 1 && components != 3) ||
          d.size() != 6 + 3 * size_t{components}) {
        return std::nullopt;
      }
      for (unsigned c = 0; c < components; ++c) {
        const unsigned char* spec = &d[6 + 3 * c];
        const unsigned h = spec[1] >> 4, v = spec[1] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4 || spec[2] > 3 ||
            std::find(component_ids, component_ids + c, spec[0]) !=
                component_ids + c) {
          return std::nullopt;
        }
        component_ids[c] = spec[0];
        component_tables[c] = spec[2];
      }
      frame_seen = true;
    } else if (m == 0xDA) {  // the first scan: the header ends here
      if (!frame_seen || d.empty()) return std::nullopt;
      // Tables may follow the frame (glycin's encoder writes them after
      // it): libjpeg needs them by the scan.
      for (unsigned c = 0; c < components; ++c) {
        if (!quant_defined[component_tables[c]]) return std::nullopt;
      }
      const unsigned in_scan = d[0];
      if (in_scan < 1 || in_scan > components || d.size() != 4 + 2 * in_scan) {
        return std::nullopt;
      }
      unsigned used[3] = {};
      for (unsigned c = 0; c < in_scan; ++c) {
        const unsigned id = d[1 + 2 * c];
        if (std::find(component_ids, component_ids + components, id) ==
                component_ids + components ||
            std::find(used, used + c, id) != used + c) {
          return std::nullopt;
        }
        used[c] = id;
      }
      return picture_size{width, height};
    } else if (m == 0xDB) {
      if (!jpeg_quant_tables_fit(d, quant_defined)) return std::nullopt;
    } else if (m == 0xC4) {
      if (!jpeg_huffman_tables_fit(d)) return std::nullopt;
    } else if (m == 0xDD) {
      if (d.size() != 2) return std::nullopt;
    } else if (!((m >= 0xE0 && m <= 0xEF) || m == 0xFE)) {
      // Application data and comments are skipped; any other marker here
      // (a second start, an end, arithmetic coding, a lossless frame) is
      // left to libjpeg.
      return std::nullopt;
    }
  }
  return std::nullopt;
}
