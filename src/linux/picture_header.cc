#include "linux/picture_header.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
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
// numbered 0 to 3 with at most 256 values; marks each in defined (DC, then
// AC).
bool jpeg_huffman_tables_fit(const std::vector<unsigned char>& data,
                             bool defined[2][4]) {
  size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 17) return false;
    const unsigned index = data[at];
    if ((index & 0xEF) > 3) return false;
    size_t count = 0;
    for (size_t i = 1; i <= 16; ++i) count += data[at + i];
    if (count > 256) return false;
    defined[index >> 4][index & 3] = true;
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
  bool huffman_defined[2][4] = {};
  bool frame_seen = false;
  bool progressive = false;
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
      progressive = m == 0xC2;
      if (height == 0 || width == 0 || height > jpeg_max_side ||
          width > jpeg_max_side || (components != 1 && components != 3) ||
          d.size() != 6 + 3 * size_t{components}) {
        return std::nullopt;
      }
      for (unsigned c = 0; c < components; ++c) {
        const unsigned char* spec = &d[6 + 3 * c];
        const unsigned h = spec[1] >> 4, v = spec[1] & 15;
        // libjpeg takes factors up to 4; glycin's decoder (gdk-pixbuf 2.44)
        // refuses some past 2, which are then the loader's to judge.
        if (h < 1 || h > 2 || v < 1 || v > 2 || spec[2] > 3 ||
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
      const unsigned ss = d[1 + 2 * in_scan];
      const unsigned ah = d[3 + 2 * in_scan] >> 4;
      for (unsigned c = 0; c < in_scan; ++c) {
        const unsigned id = d[1 + 2 * c];
        // The Huffman tables the scan uses, defined before it: libjpeg-turbo
        // gives a sequential scan the standard ones where they are missing,
        // glycin's decoder refuses it, so such a file is the loader's.
        const unsigned dc = d[2 + 2 * c] >> 4, ac = d[2 + 2 * c] & 15;
        if (dc > 3 || ac > 3 ||
            ((!progressive || (ss == 0 && ah == 0)) &&
             !huffman_defined[0][dc]) ||
            ((!progressive || ss != 0) && !huffman_defined[1][ac])) {
          return std::nullopt;
        }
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
      if (!jpeg_huffman_tables_fit(d, huffman_defined)) return std::nullopt;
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

namespace {

// The bytes a PNG's zlib stream inflates to: every row of every pass with
// its filter byte.
uint64_t png_image_bytes(uint64_t width, uint64_t height, unsigned depth,
                         unsigned color, bool interlaced) {
  static const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t bits = uint64_t{channels[color]} * depth;
  const auto rows = [bits](uint64_t w, uint64_t h) {
    return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  // Adam7: each pass's first column and row, and its steps.
  static const unsigned passes[7][4] = {
      {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto& p : passes) {
    const uint64_t w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
    const uint64_t h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
    total += rows(w, h);
  }
  return total;
}

// The buffer a PNG's image data is inflated into, again and again.
constexpr uInt scratch_bytes = 65536;

// A PNG's image data being inflated only to count its bytes, as libpng
// would take them: enough once the rows are full (what follows, the
// stream's checksum included, libpng only warns about).
struct png_stream {
  z_stream zlib{};
  bool open = false;
  uint64_t needed = 0;
  bool enough = false;
  bool failed = false;  // ended or stopped before the rows were full
  std::unique_ptr<unsigned char[]> scratch{new unsigned char[scratch_bytes]};
  ~png_stream() {
    if (open) inflateEnd(&zlib);
  }
};

void inflate_counting(png_stream& s, const unsigned char* data, size_t size) {
  if (!s.open || s.enough || s.failed) return;
  s.zlib.next_in = const_cast<unsigned char*>(data);
  s.zlib.avail_in = static_cast<uInt>(size);
  while (s.zlib.avail_in > 0) {
    s.zlib.next_out = s.scratch.get();
    s.zlib.avail_out = scratch_bytes;
    const int result = inflate(&s.zlib, Z_NO_FLUSH);
    if (s.zlib.total_out >= s.needed) {
      s.enough = true;
      return;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) {
      s.failed = true;
      return;
    }
  }
}

// The image data of a file of at most this many bytes, and at most the
// rows' bytes over the ratio (a flat or drawn picture, where zlib spends its
// time copying long matches), is gathered and counted by reading its codes
// alone, without writing the rows anywhere; a larger file's goes to zlib as
// it is read (a photo's, where gathering would only add a copy).
constexpr size_t max_gathered_bytes = 1 << 20;
constexpr uint64_t min_counted_ratio = 8;

// Deflate's codes: the most bits in one, the lengths and distances' bases
// and extra bits, and the order a dynamic block gives its code lengths' code.
constexpr int deflate_max_bits = 15;
constexpr uint16_t length_base[29] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                      1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                      4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t distance_base[30] = {
    1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t distance_extra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                        4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// The bits of a gathered zlib stream, first bit first.
struct bit_reader {
  const unsigned char* data;
  size_t size;
  size_t at = 0;  // the next byte
  uint64_t bits = 0;
  int held = 0;
};

// The next count (at most 16) bits, or -1 where the stream ends first.
int take_bits(bit_reader& in, int count) {
  while (in.held < count) {
    if (in.at == in.size) return -1;
    in.bits |= uint64_t{in.data[in.at++]} << in.held;
    in.held += 8;
  }
  const int value = static_cast<int>(in.bits & ((uint64_t{1} << count) - 1));
  in.bits >>= count;
  in.held -= count;
  return value;
}

// A canonical Huffman code: how many codes of each length, and the symbols
// in the order of their codes.
// Codes of up to fast_bits bits are looked up in one step: by the next
// fast_bits bits of the stream, the symbol and its code's length (0 for
// longer codes and bits that are no code, decoded a bit at a time).
constexpr int fast_bits = 9;
struct huffman_code {
  uint16_t count[deflate_max_bits + 1];
  uint16_t symbol[320];
  uint16_t fast[1 << fast_bits];
};

// Builds the code of these lengths as zlib takes it: false when it is
// over-subscribed, or incomplete and not a single code of one bit (or, for
// a dynamic block's code lengths' code, incomplete at all). A code of no
// lengths builds; zlib fails at its first use, as decode does.
bool build_code(huffman_code& code, const uint8_t* lengths, int symbols,
                bool lengths_code) {
  std::fill(code.count, code.count + deflate_max_bits + 1, 0);
  std::fill(code.fast, code.fast + (1 << fast_bits), 0);
  for (int s = 0; s < symbols; ++s) ++code.count[lengths[s]];
  int longest = deflate_max_bits;
  while (longest > 0 && code.count[longest] == 0) --longest;
  if (longest == 0) return true;
  int left = 1;
  for (int len = 1; len <= deflate_max_bits; ++len) {
    left = (left << 1) - code.count[len];
    if (left < 0) return false;
  }
  if (left > 0 && (lengths_code || longest != 1)) return false;
  uint16_t offsets[deflate_max_bits + 2] = {};
  for (int len = 1; len <= deflate_max_bits; ++len) {
    offsets[len + 1] = static_cast<uint16_t>(offsets[len] + code.count[len]);
  }
  for (int s = 0; s < symbols; ++s) {
    if (lengths[s] != 0) code.symbol[offsets[lengths[s]]++] = uint16_t(s);
  }
  // Each short code, first bit first, in every entry it begins.
  unsigned next[deflate_max_bits + 1] = {};
  for (unsigned len = 1, c = 0; len <= deflate_max_bits; ++len) {
    c = (c + code.count[len - 1] * (len > 1)) << 1;
    next[len] = c;
  }
  for (int s = 0; s < symbols; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const unsigned c = next[len]++;
    if (len > fast_bits) continue;
    unsigned reversed = 0;
    for (int b = 0; b < len; ++b) reversed |= (c >> b & 1) << (len - 1 - b);
    for (unsigned i = reversed; i < (1u << fast_bits); i += 1u << len) {
      code.fast[i] = static_cast<uint16_t>(s << 4 | len);
    }
  }
  return true;
}

// The next symbol, or -1 where the stream ends first or its bits are no
// code.
int decode(bit_reader& in, const huffman_code& code) {
  while (in.held <= 56 && in.at < in.size) {
    in.bits |= uint64_t{in.data[in.at++]} << in.held;
    in.held += 8;
  }
  if (in.held >= fast_bits) {
    const unsigned entry = code.fast[in.bits & ((1u << fast_bits) - 1)];
    if (entry != 0) {
      in.bits >>= entry & 15;
      in.held -= static_cast<int>(entry & 15);
      return static_cast<int>(entry >> 4);
    }
  }
  int bits = 0, first = 0, index = 0;
  for (int len = 1; len <= deflate_max_bits; ++len) {
    const int bit = take_bits(in, 1);
    if (bit < 0) return -1;
    bits |= bit;
    const int count = code.count[len];
    if (bits - first < count) return code.symbol[index + bits - first];
    index += count;
    first = (first + count) << 1;
    bits <<= 1;
  }
  return -1;
}

// The bytes a gathered zlib stream inflates to, counted without writing
// them, up to limit: what zlib writes before its stream ends, stops with an
// error (a header, block, code or distance it refuses) or runs out of
// input. Its checksum is never read, as the count stops at the rows' end.
uint64_t inflated_bytes(const unsigned char* data, size_t size,
                        uint64_t limit) {
  // The header: deflate, a window zlib takes, no preset dictionary.
  if (size < 2 || (data[0] & 15) != 8 || (data[0] >> 4) > 7 ||
      (data[0] << 8 | data[1]) % 31 != 0 || (data[1] & 0x20) != 0) {
    return 0;
  }
  bit_reader in{data + 2, size - 2};
  uint64_t total = 0;
  huffman_code lengths_code, literals, distances;
  for (bool last = false; !last && total < limit;) {
    const int header = take_bits(in, 3);
    if (header < 0) break;
    last = (header & 1) != 0;
    const int type = header >> 1;
    if (type == 0) {
      // Stored: its length and the length's complement, from the next byte;
      // the whole bytes held go back to the stream.
      in.at -= static_cast<size_t>(in.held / 8);
      in.bits = 0;
      in.held = 0;
      if (in.size - in.at < 4) break;
      const unsigned length = in.data[in.at] | in.data[in.at + 1] << 8;
      const unsigned complement = in.data[in.at + 2] | in.data[in.at + 3] << 8;
      in.at += 4;
      if (length != (complement ^ 0xffff)) break;
      const size_t there = std::min<size_t>(length, in.size - in.at);
      total += there;
      in.at += there;
      if (there < length) break;
      continue;
    }
    if (type == 3) break;
    uint8_t lengths[320] = {};
    int literal_count = 288, distance_count = 30;
    if (type == 1) {
      std::fill(lengths, lengths + 144, 8);
      std::fill(lengths + 144, lengths + 256, 9);
      std::fill(lengths + 256, lengths + 280, 7);
      std::fill(lengths + 280, lengths + 288, 8);
      std::fill(lengths + 288, lengths + 320, 5);
      distance_count = 32;
    } else {
      const int counts = take_bits(in, 14);
      if (counts < 0) break;
      literal_count = 257 + (counts & 31);
      distance_count = 1 + (counts >> 5 & 31);
      const int order_count = 4 + (counts >> 10);
      if (literal_count > 286 || distance_count > 30) break;
      uint8_t order_lengths[19] = {};
      bool ended = false;
      for (int i = 0; i < order_count && !ended; ++i) {
        const int length = take_bits(in, 3);
        ended = length < 0;
        order_lengths[code_length_order[i]] = static_cast<uint8_t>(length);
      }
      if (ended || !build_code(lengths_code, order_lengths, 19, true)) break;
      const int all = literal_count + distance_count;
      bool bad = false;
      for (int have = 0; have < all && !bad;) {
        const int symbol = decode(in, lengths_code);
        if (symbol < 0) {
          bad = true;
        } else if (symbol < 16) {
          lengths[have++] = static_cast<uint8_t>(symbol);
        } else {
          int repeat;
          uint8_t value = 0;
          if (symbol == 16) {
            if (have == 0) {
              bad = true;
              break;
            }
            value = lengths[have - 1];
            repeat = take_bits(in, 2);
            repeat = repeat < 0 ? -1 : 3 + repeat;
          } else if (symbol == 17) {
            repeat = take_bits(in, 3);
            repeat = repeat < 0 ? -1 : 3 + repeat;
          } else {
            repeat = take_bits(in, 7);
            repeat = repeat < 0 ? -1 : 11 + repeat;
          }
          if (repeat < 0 || have + repeat > all) {
            bad = true;
            break;
          }
          std::fill(lengths + have, lengths + have + repeat, value);
          have += repeat;
        }
      }
      if (bad || lengths[256] == 0) break;
    }
    if (!build_code(literals, lengths, literal_count, false) ||
        !build_code(distances, lengths + literal_count, distance_count,
                    false)) {
      break;
    }
    // A fixed block's lengths run to 288 and distances to 32 as zlib's
    // table does, and it refuses the last two of each.
    const int literal_limit = type == 1 ? 286 : literal_count;
    const int distance_limit = type == 1 ? 30 : distance_count;
    bool stopped = false;
    while (total < limit) {
      const int symbol = decode(in, literals);
      if (symbol < 0 || symbol >= literal_limit) {
        stopped = true;
        break;
      }
      if (symbol < 256) {
        ++total;
        continue;
      }
      if (symbol == 256) break;
      const int extra = take_bits(in, length_extra[symbol - 257]);
      const int code = extra < 0 ? -1 : decode(in, distances);
      if (code < 0 || code >= distance_limit) {
        stopped = true;
        break;
      }
      const int distance_bits = take_bits(in, distance_extra[code]);
      if (distance_bits < 0 ||
          uint64_t{distance_base[code]} + distance_bits > total) {
        stopped = true;
        break;
      }
      total += length_base[symbol - 257] + extra;
    }
    if (stopped) break;
  }
  return total;
}

// The image data of a file small enough for it to be counted by its codes,
// gathered; any other file's goes to zlib as it is read.
struct gathered_data {
  std::vector<unsigned char> bytes;
  bool streaming = false;
};

void take_image_data(png_stream& s, gathered_data& gathered,
                     const unsigned char* data, size_t size) {
  if (gathered.streaming) {
    inflate_counting(s, data, size);
  } else {
    gathered.bytes.insert(gathered.bytes.end(), data, data + size);
  }
}

// Judges the image data gathered by IEND, counted by its codes.
void count_gathered(png_stream& s, const gathered_data& gathered) {
  if (gathered.streaming || gathered.bytes.empty()) return;
  s.enough = inflated_bytes(gathered.bytes.data(), gathered.bytes.size(),
                            s.needed) >= s.needed;
}

}  // namespace

picture_data png_data(const picture_file& file) {
  unsigned char header[33];
  if (!read_at(file, 0, header, sizeof header) ||
      memcmp(header + 1, "PNG", 3) != 0 || header[25] > 6) {
    return picture_data::whole;
  }
  png_stream stream;
  stream.needed = png_image_bytes(be32(header + 16), be32(header + 20),
                                  header[24], header[25], header[28] == 1);
  stream.open = inflateInit(&stream.zlib) == Z_OK;
  // Its checksum is never reached: the count stops once the rows are full.
  if (stream.open) inflateValidate(&stream.zlib, 0);
  gathered_data gathered;
  gathered.streaming =
      static_cast<uint64_t>(file.size) >
      std::min<uint64_t>(max_gathered_bytes, stream.needed / min_counted_ratio);
  if (!gathered.streaming)
    gathered.bytes.reserve(static_cast<size_t>(file.size));
  file_window window{file};
  bool in_data = false;
  bool after_data = false;
  picture_data found = picture_data::cut;
  for (int64_t at = 8;;) {
    size_t got = 0;
    const unsigned char* head = window_at(window, at, 8, got);
    if (got < 8) break;
    const uint32_t length = be32(head);
    unsigned char type[4];
    memcpy(type, head + 4, 4);
    // libpng stops at a length past 2^31 - 1.
    if (length > 0x7fffffff) {
      found = picture_data::damaged;
      break;
    }
    const int64_t end = at + 8 + int64_t{length};
    if (end + 4 > file.size) break;
    const bool image_data = memcmp(type, "IDAT", 4) == 0;
    if (image_data && after_data) {
      found = picture_data::damaged;
      break;
    }
    in_data = in_data || image_data;
    after_data = in_data && !image_data;
    uLong crc = crc32(0, nullptr, 0);
    for (int64_t from = at + 4; from < end;) {
      const unsigned char* piece = window_at(
          window, from,
          static_cast<size_t>(std::min<int64_t>(end - from, window_bytes)),
          got);
      if (piece == nullptr) return picture_data::cut;
      const size_t n = static_cast<size_t>(std::min<int64_t>(end - from, got));
      crc = crc32(crc, piece, static_cast<uInt>(n));
      if (image_data) {
        // The first piece starts with the chunk's type.
        const size_t skip = from == at + 4 ? 4 : 0;
        take_image_data(stream, gathered, piece + skip, n - skip);
      }
      from += static_cast<int64_t>(n);
    }
    const unsigned char* stored = window_at(window, end, 4, got);
    if (got < 4) break;
    // A wrong checksum on an ancillary chunk (a lower-case first letter)
    // is only a warning to libpng, which drops the chunk.
    if (crc != be32(stored) && (type[0] & 0x20) == 0) {
      found = picture_data::damaged;
      break;
    }
    if (memcmp(type, "IEND", 4) == 0) {
      count_gathered(stream, gathered);
      found = stream.open && !stream.enough ? picture_data::damaged
                                            : picture_data::whole;
      break;
    }
    at = end + 4;
  }
  return found;
}

namespace {

// libjpeg's most blocks in one MCU of an interleaved scan, and most
// components in a frame.
constexpr unsigned jpeg_max_blocks_in_mcu = 10;
constexpr unsigned jpeg_max_components = 10;

// What the walk keeps of a JPEG's frame and tables to judge its scans.
struct jpeg_state {
  bool huffman_frame = false;  // a baseline, extended or progressive frame
  bool progressive = false;
  unsigned components = 0;
  unsigned ids[jpeg_max_components] = {};
  unsigned h[jpeg_max_components] = {};
  unsigned v[jpeg_max_components] = {};
  // Huffman tables defined so far: DC, then AC.
  bool tables[2][4] = {};
  bool scan_seen = false;
  bool frame_seen = false;
};

// Whether libjpeg decodes a scan with this header (the bytes after its
// length), with the tables and frame seen before it.
bool jpeg_scan_decodes(const jpeg_state& state, const unsigned char* d,
                       size_t size) {
  if (!state.huffman_frame) return true;
  if (size < 1) return false;
  const unsigned in_scan = d[0];
  if (in_scan < 1 || in_scan > 4 || size != 4 + 2 * size_t{in_scan}) {
    return false;
  }
  const unsigned ss = d[1 + 2 * in_scan];
  const unsigned se = d[2 + 2 * in_scan];
  const unsigned ah = d[3 + 2 * in_scan] >> 4;
  const unsigned al = d[3 + 2 * in_scan] & 15;
  if (state.progressive) {
    const bool dc = ss == 0;
    if (dc ? se != 0 : ss > se || se > 63 || in_scan != 1) return false;
    if ((ah != 0 && al != ah - 1) || al > 13) return false;
  }
  unsigned blocks = 0;
  for (unsigned c = 0; c < in_scan; ++c) {
    const unsigned* id = std::find(state.ids, state.ids + state.components,
                                   unsigned{d[1 + 2 * c]});
    if (id == state.ids + state.components) return false;
    const size_t k = static_cast<size_t>(id - state.ids);
    blocks += state.h[k] * state.v[k];
    const unsigned dc_table = d[2 + 2 * c] >> 4;
    const unsigned ac_table = d[2 + 2 * c] & 15;
    // A sequential scan uses both of its tables, and libjpeg-turbo gives
    // it the standard tables 0 and 1 where none are defined (as Motion JPEG
    // frames leave them out); a progressive scan uses the DC table in its
    // first DC scan, the AC table in an AC scan, defined.
    const bool uses_dc = !state.progressive || (ss == 0 && ah == 0);
    const bool uses_ac = !state.progressive || ss != 0;
    const auto defined = [&state](int kind, unsigned table) {
      return table <= 3 &&
             (state.tables[kind][table] || (!state.progressive && table <= 1));
    };
    if ((uses_dc && !defined(0, dc_table)) ||
        (uses_ac && !defined(1, ac_table))) {
      return false;
    }
  }
  return in_scan == 1 || blocks <= jpeg_max_blocks_in_mcu;
}

// Records a frame header; false for a second one, which libjpeg refuses,
// or when it cannot upsample its components (a sampling factor that does
// not divide the largest).
bool jpeg_read_frame(jpeg_state& state, unsigned marker, const unsigned char* d,
                     size_t size) {
  if (state.frame_seen) return false;
  state.frame_seen = true;
  if (size < 6 || d[5] == 0 || d[5] > jpeg_max_components ||
      size < 6 + 3 * size_t{d[5]}) {
    return true;
  }
  state.huffman_frame = marker >= 0xC0 && marker <= 0xC2;
  state.progressive = marker == 0xC2;
  state.components = d[5];
  unsigned max_h = 1, max_v = 1;
  for (unsigned c = 0; c < state.components; ++c) {
    state.ids[c] = d[6 + 3 * c];
    state.h[c] = d[7 + 3 * c] >> 4;
    state.v[c] = d[7 + 3 * c] & 15;
    if (state.h[c] == 0 || state.v[c] == 0) return true;
    max_h = std::max(max_h, state.h[c]);
    max_v = std::max(max_v, state.v[c]);
  }
  for (unsigned c = 0; c < state.components; ++c) {
    if (max_h % state.h[c] != 0 || max_v % state.v[c] != 0) return false;
  }
  return true;
}

// Records the tables a DHT segment defines.
void jpeg_read_tables(jpeg_state& state, const unsigned char* d, size_t size) {
  for (size_t at = 0; at + 17 <= size;) {
    const unsigned kind = d[at] >> 4, index = d[at] & 15;
    if (kind <= 1 && index <= 3) state.tables[kind][index] = true;
    size_t count = 0;
    for (size_t i = 1; i <= 16; ++i) count += d[at + i];
    at += 17 + count;
  }
}

}  // namespace

picture_data jpeg_data(const picture_file& file) {
  file_window window{file};
  jpeg_state state;
  size_t got = 0;
  for (int64_t at = 2;;) {
    // Anything before the next FF is skipped, as libjpeg skips it (with a
    // warning), and so are fill bytes.
    const unsigned char* p = window_at(window, at, 2, got);
    if (p == nullptr) return picture_data::cut;
    const auto* ff = static_cast<const unsigned char*>(memchr(p, 0xFF, got));
    if (ff == nullptr) {
      at += static_cast<int64_t>(got);
      continue;
    }
    at += ff - p;
    p = window_at(window, at, 4, got);
    if (got < 2) return picture_data::cut;
    const unsigned marker = p[1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9) return picture_data::whole;
    // libjpeg stops at a second start marker.
    if (marker == 0xD8) return picture_data::damaged;
    if (marker == 0x00 || marker == 0x01 ||
        (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // Only frames and tables, scans, DNL, restart intervals, application
    // data and comments carry a length; libjpeg stops at any other marker.
    if (!((marker >= 0xC0 && marker <= 0xCF) ||
          (marker >= 0xDA && marker <= 0xDD) ||
          (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE)) {
      return picture_data::damaged;
    }
    if (got < 4) return picture_data::cut;
    const unsigned length = be16(p + 2);
    if (length < 2) return picture_data::damaged;
    const unsigned char* d = window_at(window, at + 4, length - 2, got);
    if (length > 2 && got < length - 2) return picture_data::cut;
    at += 2 + length;
    if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
         marker != 0xCC) &&
        !jpeg_read_frame(state, marker, d, length - 2)) {
      return picture_data::damaged;
    }
    if (marker == 0xC4) jpeg_read_tables(state, d, length - 2);
    if (marker != 0xDA) continue;
    if (!jpeg_scan_decodes(state, d, length - 2)) return picture_data::damaged;
    state.scan_seen = true;
    // The entropy-coded data: an FF in it is followed by a stuffed 00 or a
    // restart marker; any other marker ends the scan.
    for (;;) {
      p = window_at(window, at, 2, got);
      if (p == nullptr) return picture_data::cut;
      ff = static_cast<const unsigned char*>(memchr(p, 0xFF, got));
      if (ff == nullptr) {
        at += static_cast<int64_t>(got);
        continue;
      }
      at += ff - p;
      const size_t offset = static_cast<size_t>(ff - p);
      const unsigned char* next =
          offset + 1 < got ? ff + 1 : window_at(window, at + 1, 1, got);
      if (next == nullptr) return picture_data::cut;
      if (*next == 0x00 || (*next >= 0xD0 && *next <= 0xD7)) {
        at += 2;
      } else if (*next == 0xFF) {
        ++at;
      } else {
        break;
      }
    }
  }
}

namespace {

// The most directory entries the plain TIFF reading takes on.
constexpr unsigned max_tiff_entries = 512;

// The tags the plain TIFF reading takes, each with the types libtiff reads
// it in (bits: 1 << type) and whether it holds one value; any other tag,
// type or count leaves the file to GdkPixbuf.
struct tiff_tag_kind {
  unsigned tag;
  unsigned types;
  bool single;
};
constexpr unsigned tiff_ascii = 1 << 2, tiff_short = 1 << 3, tiff_long = 1 << 4,
                   tiff_rational = 1 << 5;
constexpr tiff_tag_kind tiff_tags[] = {
    {254, tiff_long, true},                // NewSubfileType
    {256, tiff_short | tiff_long, true},   // ImageWidth
    {257, tiff_short | tiff_long, true},   // ImageLength
    {258, tiff_short, false},              // BitsPerSample
    {259, tiff_short, true},               // Compression
    {262, tiff_short, true},               // PhotometricInterpretation
    {266, tiff_short, true},               // FillOrder
    {269, tiff_ascii, false},              // DocumentName
    {270, tiff_ascii, false},              // ImageDescription
    {273, tiff_short | tiff_long, false},  // StripOffsets
    {274, tiff_short, true},               // Orientation
    {277, tiff_short, true},               // SamplesPerPixel
    {278, tiff_short | tiff_long, true},   // RowsPerStrip
    {279, tiff_short | tiff_long, false},  // StripByteCounts
    {282, tiff_rational, true},            // XResolution
    {283, tiff_rational, true},            // YResolution
    {284, tiff_short, true},               // PlanarConfiguration
    {296, tiff_short, true},               // ResolutionUnit
    {305, tiff_ascii, false},              // Software
    {306, tiff_ascii, false},              // DateTime
    {317, tiff_short, true},               // Predictor
    {320, tiff_short, false},              // ColorMap
    {322, tiff_short | tiff_long, true},   // TileWidth
    {323, tiff_short | tiff_long, true},   // TileLength
    {324, tiff_long, false},               // TileOffsets
    {325, tiff_short | tiff_long, false},  // TileByteCounts
    {338, tiff_short, false},              // ExtraSamples
    {339, tiff_short, false},              // SampleFormat
};

}  // namespace

std::optional<picture_size> plain_tiff_size(const picture_file& file) {
  unsigned char header[8];
  if (!read_at(file, 0, header, sizeof header)) return std::nullopt;
  const bool little = memcmp(header, "II*\0", 4) == 0;
  if (!little && memcmp(header, "MM\0*", 4) != 0) return std::nullopt;
  const auto u16 = [little](const unsigned char* p) {
    return little ? unsigned{le16(p)} : be16(p);
  };
  const auto u32 = [little](const unsigned char* p) {
    return little ? le32(p) : be32(p);
  };
  const uint32_t directory = u32(header + 4);
  unsigned char count_bytes[2];
  if (directory < 8 || !read_at(file, directory, count_bytes, 2)) {
    return std::nullopt;
  }
  const unsigned entries = u16(count_bytes);
  if (entries == 0 || entries > max_tiff_entries) return std::nullopt;
  std::vector<unsigned char> table(size_t{entries} * 12);
  if (!read_at(file, int64_t{directory} + 2, table.data(), table.size())) {
    return std::nullopt;
  }
  // Each tag's one value (SHORT or LONG, count 1), its count, whether seen.
  struct field {
    unsigned tag;
    uint32_t value = 0;
    uint32_t count = 0;
    bool seen = false;
  };
  field width{256}, height{257}, bits{258}, compression{259}, photometric{262},
      strips{273}, samples{277}, strip_counts{279}, planar{284}, tiles{324},
      tile_counts{325}, colour_map{320}, rows_per_strip{278};
  field* fields[] = {&width,         &height, &bits,        &compression,
                     &photometric,   &strips, &samples,     &strip_counts,
                     &planar,        &tiles,  &tile_counts, &colour_map,
                     &rows_per_strip};
  uint32_t sample_format_count = 0, sample_format_at = 0;
  unsigned last_tag = 0;
  unsigned bits_entry = 0, bits_type = 0;
  uint32_t bits_offset = 0;
  for (unsigned i = 0; i < entries; ++i) {
    const unsigned char* e = table.data() + i * 12;
    const unsigned tag = u16(e);
    const unsigned type = u16(e + 2);
    // Tags in ascending order, each once, as libtiff expects them.
    if (i > 0 && tag <= last_tag) return std::nullopt;
    last_tag = tag;
    const auto* kind =
        std::find_if(std::begin(tiff_tags), std::end(tiff_tags),
                     [tag](const tiff_tag_kind& k) { return k.tag == tag; });
    if (kind == std::end(tiff_tags) || type > 12 ||
        (kind->types & (1u << type)) == 0 ||
        (kind->single ? u32(e + 4) != 1 : u32(e + 4) == 0)) {
      return std::nullopt;
    }
    for (field* f : fields) {
      if (f->tag != tag) continue;
      f->seen = true;
      f->count = u32(e + 4);
      f->value = type == 3 ? u16(e + 8) : u32(e + 8);
    }
    if (tag == 339) {
      sample_format_count = u32(e + 4);
      sample_format_at = i * 12 + 8;
    }
    if (tag == 258) {
      bits_entry = i;
      bits_type = type;
      bits_offset = u32(e + 8);
    }
  }
  const auto one = [](const field& f) { return f.seen && f.count == 1; };
  const uint32_t spp = samples.seen ? samples.value : 1;
  if (!one(width) || !one(height) || width.value == 0 || height.value == 0 ||
      width.value > 0x7fffffff / 4 ||
      height.value > 0x7fffffff / (width.value * 4) || spp < 1 || spp > 4 ||
      (samples.seen && samples.count != 1)) {
    return std::nullopt;
  }
  // Every sample of one depth libtiff's RGBA reading takes: one value, or
  // one for each sample, stored in the entry or at its offset.
  uint32_t depth = 1;
  if (bits.seen) {
    if (bits.count != 1 && bits.count != spp) return std::nullopt;
    unsigned char depths[8];
    if (bits.count * 2 <= 4) {
      memcpy(depths, table.data() + bits_entry * 12 + 8, 4);
    } else if (bits_type != 3 ||
               !read_at(file, bits_offset, depths, bits.count * 2)) {
      return std::nullopt;
    }
    const size_t width_of = bits_type == 3 ? 2 : 4;
    for (uint32_t k = 0; k < bits.count; ++k) {
      const uint32_t b = width_of == 2 ? u16(depths + 2 * k) : u32(depths);
      if ((b != 1 && b != 2 && b != 4 && b != 8 && b != 16) ||
          b != (width_of == 2 ? u16(depths) : u32(depths))) {
        return std::nullopt;
      }
      depth = b;
    }
  }
  // Unsigned integer samples only, libtiff's default (glycin's encoder
  // names it).
  if (sample_format_count != 0) {
    if (sample_format_count != spp) return std::nullopt;
    std::vector<unsigned char> formats(size_t{spp} * 2);
    if (spp <= 2) {
      memcpy(formats.data(), table.data() + sample_format_at, formats.size());
    } else if (!read_at(file, u32(table.data() + sample_format_at),
                        formats.data(), formats.size())) {
      return std::nullopt;
    }
    for (uint32_t k = 0; k < spp; ++k) {
      if (u16(&formats[k * 2]) != 1) return std::nullopt;
    }
  }
  const uint32_t c = compression.seen ? compression.value : 1;
  if ((compression.seen && compression.count != 1) ||
      (c != 1 && c != 5 && c != 8 && c != 32773 && c != 32946)) {
    return std::nullopt;
  }
  if (!one(photometric) || photometric.value > 3 ||
      (photometric.value == 3 && !colour_map.seen) ||
      (photometric.value == 2 && spp < 3)) {
    return std::nullopt;
  }
  // glycin's TIFF decoder (gdk-pixbuf 2.44) draws no palette and no grey
  // of 2 or 4 bits, which libtiff draws: those are the loader's to judge.
  if (photometric.value == 3 ||
      (photometric.value <= 1 && (depth == 2 || depth == 4))) {
    return std::nullopt;
  }
  if ((planar.seen && planar.value != 1) ||
      (rows_per_strip.seen && rows_per_strip.value == 0)) {
    return std::nullopt;
  }
  // Strips or tiles, with their byte counts, one of each per piece.
  const bool striped = strips.seen && strip_counts.seen && !tiles.seen;
  const bool tiled = tiles.seen && tile_counts.seen && !strips.seen;
  if (!(striped || tiled)) return std::nullopt;
  const field& offsets = striped ? strips : tiles;
  const field& counts = striped ? strip_counts : tile_counts;
  if (offsets.count == 0 || offsets.count != counts.count) return std::nullopt;
  return picture_size{static_cast<int>(width.value),
                      static_cast<int>(height.value)};
}

bool tiff_samples_decode(const picture_file& file) {
  unsigned char header[8];
  if (!read_at(file, 0, header, sizeof header)) return true;
  const bool little = memcmp(header, "II*\0", 4) == 0;
  if (!little && memcmp(header, "MM\0*", 4) != 0) return true;
  const auto u16 = [little](const unsigned char* p) {
    return little ? unsigned{le16(p)} : be16(p);
  };
  const auto u32 = [little](const unsigned char* p) {
    return little ? le32(p) : be32(p);
  };
  const uint32_t directory = u32(header + 4);
  unsigned char count_bytes[2];
  if (!read_at(file, directory, count_bytes, 2)) return true;
  std::vector<unsigned char> table(size_t{u16(count_bytes)} * 12);
  if (!read_at(file, int64_t{directory} + 2, table.data(), table.size())) {
    return true;
  }
  // The first value of each tag looked at, else libtiff's default.
  unsigned bits = 1, samples = 1, photometric = 0, planar = 1;
  bool photometric_seen = false;
  for (size_t at = 0; at < table.size(); at += 12) {
    const unsigned char* e = table.data() + at;
    // A depth stored as another type is libtiff's to judge.
    if (u16(e + 2) != 3) {
      if (u16(e) == 258) return true;
      continue;
    }
    const unsigned value = u16(e + 8);
    switch (u16(e)) {
      case 258:
        if (u32(e + 4) > 2) {
          unsigned char first[2];
          if (!read_at(file, u32(e + 8), first, 2)) return true;
          bits = u16(first);
        } else {
          bits = value;
        }
        break;
      case 262:
        photometric = value;
        photometric_seen = true;
        break;
      case 277:
        samples = value;
        break;
      case 284:
        planar = value;
        break;
    }
  }
  if (!photometric_seen) return true;
  // libtiff's RGBA reading (tif_getimage.c) draws RGB of 8 or 16 bits a
  // sample only, a palette of at most 8 bits, and grey or palette samples
  // of fewer than 8 bits only one to a pixel when they are interleaved.
  if (photometric == 2 && bits < 8) return false;
  if (photometric == 3 && bits > 8) return false;
  if (photometric <= 1 || photometric == 3) {
    return !(planar == 1 && samples != 1 && bits < 8);
  }
  return true;
}
