// The plain header reading, against GdkPixbuf's own loaders: whatever size
// it reads, the loader reads too, on well-formed pictures and on thousands
// of damaged ones; everything else it leaves to the loader.
#include "linux/picture_header.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "linux/picture_check.h"
#include "picture_support.h"

namespace {

using bytes = std::string;

bytes be16_bytes(unsigned v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG's signature and header, then chunks, then image data the header
// reading never looks into and the end.
bytes png(uint32_t width, uint32_t height, int depth, int color, int interlace,
          const bytes& chunks) {
  const bytes ihdr = be32_bytes(width) + be32_bytes(height) +
                     static_cast<char>(depth) + static_cast<char>(color) +
                     '\0' + '\0' + static_cast<char>(interlace);
  return bytes("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + chunks +
         png_chunk("IDAT", bytes("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
         png_chunk("IEND", "");
}

// Recomputes the checksum of every chunk before the image data, so that a
// damaged field is judged by what it says rather than by its checksum.
void fix_png_checksums(bytes& b) {
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t length =
        static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
        static_cast<unsigned char>(b[at + 1]) << 16 |
        static_cast<unsigned char>(b[at + 2]) << 8 |
        static_cast<unsigned char>(b[at + 3]);
    if (b.compare(at + 4, 4, "IDAT") == 0 || length > b.size() ||
        at + 12 + length > b.size()) {
      return;
    }
    b.replace(at + 8 + length, 4,
              be32_bytes(png_crc(b.substr(at + 4, 4 + length))));
    at += 12 + length;
  }
}

// A JPEG marker segment.
bytes segment(unsigned marker, const bytes& data) {
  return bytes{'\xFF', static_cast<char>(marker)} +
         be16_bytes(static_cast<unsigned>(data.size() + 2)) + data;
}

// A JPEG's markers up to its first scan, made as libjpeg writes them, then
// a few scan bytes and the end: frame is C0, C1 or C2; sampling holds each
// component's factors (0x22 is 2 x 2).
bytes jpeg(unsigned frame, int width, int height,
           const std::vector<unsigned>& sampling, const bytes& extra) {
  bytes quant = bytes(1, '\0') + bytes(64, '\x10') + '\x01' + bytes(64, '\x11');
  bytes huffman;
  for (unsigned table : {0x00u, 0x10u, 0x01u, 0x11u}) {
    // Four codes of two bits.
    huffman += bytes(1, static_cast<char>(table)) + bytes("\0\4", 2) +
               bytes(14, '\0') + bytes("\1\2\3\4", 4);
  }
  bytes sof = bytes(1, '\x08') + be16_bytes(static_cast<unsigned>(height)) +
              be16_bytes(static_cast<unsigned>(width)) +
              static_cast<char>(sampling.size());
  bytes sos(1, static_cast<char>(sampling.size()));
  for (size_t c = 0; c < sampling.size(); ++c) {
    sof += bytes{static_cast<char>(c + 1), static_cast<char>(sampling[c]),
                 static_cast<char>(c == 0 ? 0 : 1)};
    sos +=
        bytes{static_cast<char>(c + 1), static_cast<char>(c == 0 ? 0 : 0x11)};
  }
  sos += bytes("\0\x3f\0", 3);
  return bytes("\xFF\xD8", 2) +
         segment(0xE0, bytes("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) + extra +
         segment(0xDB, quant) + segment(frame, sof) + segment(0xC4, huffman) +
         segment(0xDA, sos) + bytes("\x12\x34\x56\x78", 4) + "\xFF\xD9";
}

// The file as the program's check sees it, all in its first bytes.
picture_file in_memory(const bytes& b) {
  return {-1, static_cast<int64_t>(b.size()),
          reinterpret_cast<const unsigned char*>(b.data()), b.size()};
}

// The big-endian 32-bit word at at.
uint32_t be32(const bytes& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<unsigned char>(b[at + 1]) << 16 |
         static_cast<unsigned char>(b[at + 2]) << 8 |
         static_cast<unsigned char>(b[at + 3]);
}

// A 32-bit integer as four little-endian bytes, as a TIFF from an Intel
// machine stores its numbers.
bytes little32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8),
          static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::optional<picture_size> plain_size(const bytes& b, const char* type) {
  const picture_file file = in_memory(b);
  const std::string kind = type;
  return kind == "png"    ? plain_png_size(file)
         : kind == "tiff" ? plain_tiff_size(file)
                          : plain_jpeg_size(file);
}

struct seen_size {
  picture_size size{0, 0};
  bool seen = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height,
                      gpointer data) {
  auto* seen = static_cast<seen_size*>(data);
  seen->size = {width, height};
  seen->seen = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The size GdkPixbuf's loader for type says the header declares, read as
// the program reads it: the loader stops at its size-prepared signal.
std::optional<picture_size> pixbuf_size(const bytes& b, const char* type) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  seen_size seen;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared),
                   &seen);
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(b.data()),
                          b.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (!seen.seen || seen.size.width <= 0 || seen.size.height <= 0) {
    return std::nullopt;
  }
  return seen.size;
}

std::string hex_head(const bytes& b, size_t n) {
  std::string out;
  char digits[4];
  for (size_t i = 0; i < std::min(n, b.size()); ++i) {
    snprintf(digits, sizeof digits, "%02x ", static_cast<unsigned char>(b[i]));
    out += digits;
  }
  return out;
}

struct seed {
  const char* what;
  const char* type;  // GdkPixbuf's loader
  bytes content;
};

std::vector<seed> seeds() {
  const std::string dir = make_temp_dir();
  make_picture(dir + "/real.png", 0x336699, 64, 48, "png");
  make_picture(dir + "/real.jpg", 0x336699, 64, 48, "jpeg");
  make_noise_picture(dir + "/noise.jpg", "jpeg", 300, 200);
  make_picture(dir + "/real.tiff", 0x336699, 64, 48, "tiff");
  make_noise_picture(dir + "/noise.tiff", "tiff", 30, 20);
  // The same with its directory after its pixels, as libtiff writes it.
  const bytes grey = read_bytes(dir + "/noise.tiff");
  const size_t pixels_at = 8 + 2 + 9 * 12 + 4;
  bytes moved = bytes("II*\0", 4) +
                little32(static_cast<uint32_t>(grey.size() - pixels_at + 8)) +
                grey.substr(pixels_at);
  bytes directory = grey.substr(8, pixels_at - 8);
  // The strip now starts right after the header.
  directory.replace(2 + 5 * 12 + 8, 4, little32(8));
  moved += directory;
  std::vector<seed> all = {
      {"GdkPixbuf's own PNG", "png", read_bytes(dir + "/real.png")},
      {"GdkPixbuf's own JPEG", "jpeg", read_bytes(dir + "/real.jpg")},
      {"GdkPixbuf's own noise JPEG", "jpeg", read_bytes(dir + "/noise.jpg")},
      {"GdkPixbuf's own TIFF", "tiff", read_bytes(dir + "/real.tiff")},
      {"grey TIFF, its directory first", "tiff", grey},
      {"grey TIFF, its directory last", "tiff", moved},
      {"RGB", "png", png(1920, 1080, 8, 2, 0, "")},
      {"RGBA with gamma, density and text", "png",
       png(640, 480, 8, 6, 0,
           png_chunk("gAMA", be32_bytes(45455)) +
               png_chunk("pHYs", be32_bytes(2835) + be32_bytes(2835) + '\1') +
               png_chunk("tEXt", bytes("Title\0wall", 10)))},
      {"one-bit grey", "png", png(1, 1, 1, 0, 0, "")},
      {"16-bit grey with transparency", "png",
       png(300, 20, 16, 0, 0, png_chunk("tRNS", bytes("\0\0", 2)))},
      {"16-colour palette with transparency", "png",
       png(32, 32, 4, 3, 0,
           png_chunk("PLTE", bytes(48, '\x40')) +
               png_chunk("tRNS", bytes(16, '\xff')))},
      {"interlaced grey and alpha", "png", png(99, 77, 8, 4, 1, "")},
      {"16-bit RGB with a profile and every other chunk", "png",
       png(1000000, 2, 16, 2, 0,
           png_chunk("cHRM", bytes(32, '\1')) + png_chunk("sRGB", "\1") +
               png_chunk("iCCP", bytes("icc\0\0\x78\x9c\x03\0\0\0\0\1", 14)) +
               png_chunk("sBIT", "\x0a\x0a\x0a") +
               png_chunk("bKGD", bytes(6, '\0')) +
               png_chunk("tIME", bytes("\x07\xe7\1\1\0\0\0", 7)) +
               png_chunk("zTXt", bytes("c\0\0\x78\x9c\x03\0\0\0\0\1", 12)) +
               png_chunk("iTXt", bytes("k\0\0\0\0\0t", 7)) +
               png_chunk("eXIf", "MM\0*"))},
      {"RGB palette suggestion", "png",
       png(8, 8, 8, 2, 0, png_chunk("PLTE", bytes(768, '\x20')))},
      {"baseline 4:2:0", "jpeg",
       jpeg(0xC0, 1920, 1080, {0x22, 0x11, 0x11}, "")},
      {"progressive 4:4:4 with Exif and a comment", "jpeg",
       jpeg(0xC2, 4000, 3000, {0x11, 0x11, 0x11},
            segment(0xE1, bytes("Exif\0\0MM\0*", 10)) +
                segment(0xFE, "made by hand"))},
      {"extended grey with a restart interval and fill bytes", "jpeg",
       jpeg(0xC1, 65500, 1, {0x11},
            segment(0xDD, bytes("\0\x10", 2)) + "\xFF\xFF")},
  };
  remove_tree(dir);
  return all;
}

// Where a seed's header ends: its first image data chunk's header, or the
// end of its first scan's header (found by the seed's own builder layout).
size_t header_end(const seed& s) {
  // A TIFF's directory may lie anywhere: every byte is the header's.
  if (std::string(s.type) == "tiff") return s.content.size();
  if (std::string(s.type) == "png") {
    return s.content.find("IDAT") + 4;
  }
  size_t at = 2;
  while (at + 4 <= s.content.size()) {
    if (s.content[at] != '\xFF') break;
    if (s.content[at + 1] == '\xFF') {
      ++at;
      continue;
    }
    const size_t length = static_cast<unsigned char>(s.content[at + 2]) << 8 |
                          static_cast<unsigned char>(s.content[at + 3]);
    at += 2 + length;
    if (s.content[at - 2 - length + 1] == '\xDA') return at;
  }
  return s.content.size();
}

// Each well-formed picture is read plainly, at the size GdkPixbuf reads:
// without that the plain reading would never spare loading GdkPixbuf.
TEST(PlainHeaders, ReadWellFormedPicturesAsGdkPixbufDoes) {
  for (const seed& s : seeds()) {
    SCOPED_TRACE(s.what);
    const std::optional<picture_size> plain = plain_size(s.content, s.type);
    ASSERT_TRUE(plain) << hex_head(s.content, 64);
    // glycin's loaders, not libpng and libjpeg, whose rules the plain
    // reading follows, judge GdkPixbuf's reading there.
    if (pixbuf_uses_glycin()) continue;
    const std::optional<picture_size> reference =
        pixbuf_size(s.content, s.type);
    ASSERT_TRUE(reference) << "GdkPixbuf refuses the seed itself";
    EXPECT_EQ(plain->width, reference->width);
    EXPECT_EQ(plain->height, reference->height);
  }
}

// Damaged headers: one to three bytes changed (for a PNG, half the time
// with its checksums made right again, so that each field's own check is
// what decides), or the file cut inside its header. The plain reading may
// leave any of them to GdkPixbuf, but a size it reads, GdkPixbuf reads too.
TEST(PlainHeaders, ReadNoDamagedHeaderGdkPixbufRefuses) {
  if (pixbuf_uses_glycin()) {
    GTEST_SKIP() << "GdkPixbuf decodes through glycin here, not libpng and "
                    "libjpeg, whose rules the plain reading follows";
  }
  constexpr int mutants_per_seed = 3000;
  for (const seed& s : seeds()) {
    SCOPED_TRACE(s.what);
    std::mt19937 random(static_cast<unsigned>(s.content.size()));
    const size_t end = header_end(s);
    int read_plainly = 0;
    for (int n = 0; n < mutants_per_seed; ++n) {
      bytes b = s.content;
      if (random() % 10 == 0) {
        b.resize(random() % (end + 8));
      } else {
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
          const size_t at = random() % end;
          const unsigned kind = random() % 4;
          b[at] = kind == 0   ? static_cast<char>(b[at] + 1)
                  : kind == 1 ? static_cast<char>(b[at] - 1)
                  : kind == 2 ? static_cast<char>(random() & 0x80 ? 0 : 0xFF)
                              : static_cast<char>(random());
        }
        if (std::string(s.type) == "png" && random() % 2 == 0) {
          fix_png_checksums(b);
        }
      }
      const std::optional<picture_size> plain = plain_size(b, s.type);
      if (!plain) continue;
      ++read_plainly;
      const std::optional<picture_size> reference = pixbuf_size(b, s.type);
      ASSERT_TRUE(reference)
          << "mutant " << n << " read plainly as " << plain->width << " x "
          << plain->height
          << " but refused by GdkPixbuf: " << hex_head(b, end + 8);
      ASSERT_EQ(plain->width, reference->width) << "mutant " << n;
      ASSERT_EQ(plain->height, reference->height) << "mutant " << n;
    }
    // Else the comparison above would have judged nothing.
    EXPECT_GT(read_plainly, mutants_per_seed / 20);
  }
}

// Headers GdkPixbuf refuses, each for one rule of libpng's or libjpeg's,
// made so that everything else in them is well formed: none is read
// plainly.
TEST(PlainHeaders, LeaveWhatGdkPixbufRefusesToIt) {
  if (pixbuf_uses_glycin()) {
    GTEST_SKIP() << "GdkPixbuf decodes through glycin here, not libpng and "
                    "libjpeg, whose rules the plain reading follows";
  }
  bytes bad_ihdr_checksum = png(16, 16, 8, 2, 0, "");
  bad_ihdr_checksum[29] ^= 1;
  const bytes three_tables = segment(0xDB, bytes(1, '\x05') + bytes(64, 1));
  const seed rows[] = {
      {"palette PNG without its palette", "png", png(16, 16, 8, 3, 0, "")},
      {"empty palette", "png", png(16, 16, 8, 3, 0, png_chunk("PLTE", ""))},
      {"wider than libpng's limit", "png", png(1000001, 1, 8, 2, 0, "")},
      {"header checksum wrong", "png", bad_ihdr_checksum},
      {"unknown critical chunk", "png",
       png(16, 16, 8, 2, 0, png_chunk("ABCD", "x"))},
      {"16-bit palette", "png", png(16, 16, 16, 3, 0, "")},
      {"JPEG sampling factor 0", "jpeg", jpeg(0xC0, 64, 64, {0x02}, "")},
      {"JPEG sampling factor 5", "jpeg", jpeg(0xC0, 64, 64, {0x51}, "")},
      {"JPEG quantisation table 5", "jpeg",
       jpeg(0xC0, 64, 64, {0x11}, three_tables)},
      {"JPEG wider than libjpeg's limit", "jpeg",
       jpeg(0xC0, 65501, 64, {0x11}, "")},
      {"JPEG restart interval of 3 bytes", "jpeg",
       jpeg(0xC0, 64, 64, {0x11}, segment(0xDD, "\x10"))},
      {"lossless JPEG", "jpeg", jpeg(0xC3, 64, 64, {0x11}, "")},
  };
  for (const seed& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(pixbuf_size(r.content, r.type)) << "GdkPixbuf reads it";
    EXPECT_FALSE(plain_size(r.content, r.type));
  }
}

// The raw bytes of a PNG's image: every row of every pass (one pass
// without interlacing), each its filter byte 0 and then bytes of a
// pattern; worked out pixel by pixel, apart from the program's own count.
bytes png_rows(int width, int height, int depth, int color, bool interlaced) {
  const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  const int bits = channels[color] * depth;
  struct pass {
    int x0, y0, dx, dy;
  };
  const std::vector<pass> passes =
      interlaced ? std::vector<pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                     {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                     {0, 1, 1, 2}}
                 : std::vector<pass>{{0, 0, 1, 1}};
  bytes raw;
  for (const pass& p : passes) {
    int pixels = 0;
    for (int x = p.x0; x < width; x += p.dx) ++pixels;
    if (pixels == 0) continue;
    for (int y = p.y0; y < height; y += p.dy) {
      raw += '\0';
      for (int i = 0; i < (pixels * bits + 7) / 8; ++i) {
        // Palette indices stay within a 16-entry palette.
        raw += static_cast<char>(color == 3 ? 0x11 * (y % 4) : i * 7 + y);
      }
    }
  }
  return raw;
}

// A PNG with the given header whose image data is the zlib stream of raw,
// in chunks of at most chunk bytes; chunks go before the data, after goes
// between the data and IEND.
bytes png_holding(int width, int height, int depth, int color, bool interlaced,
                  const bytes& raw, const bytes& chunks = "",
                  const bytes& after = "", size_t chunk = 1 << 20) {
  const bytes stream = zlib_compress(raw);
  bytes idat;
  for (size_t at = 0; at < stream.size(); at += chunk) {
    idat += png_chunk("IDAT", stream.substr(at, chunk));
  }
  const bytes ihdr = be32_bytes(static_cast<uint32_t>(width)) +
                     be32_bytes(static_cast<uint32_t>(height)) +
                     static_cast<char>(depth) + static_cast<char>(color) +
                     '\0' + '\0' + static_cast<char>(interlaced ? 1 : 0);
  return bytes("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + chunks +
         idat + after + png_chunk("IEND", "");
}

// Whether GdkPixbuf reads the whole picture from a file
// (gdk_pixbuf_new_from_file): libpng and libjpeg reading every row, failing
// where a desktop's loader, fed the file in pieces, may instead show rows it
// never decoded.
bool pixbuf_reads_file(const bytes& b) {
  const std::string dir = make_temp_dir();
  write_bytes(dir + "/p", b);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file((dir + "/p").c_str(), nullptr);
  remove_tree(dir);
  if (pixbuf == nullptr) return false;
  g_object_unref(pixbuf);
  return true;
}

const char* data_name(picture_data d) {
  return d == picture_data::whole ? "whole"
         : d == picture_data::cut ? "cut"
                                  : "damaged";
}

// A PNG's image data is judged whole to its end: every chunk's checksum
// (an ancillary one's only warns), one unbroken run of data chunks, and a
// zlib stream of at least the bytes its rows need. Each row is a picture
// GdkPixbuf shows whole, or one it fails on or shows with rows it never
// decoded.
TEST(PictureData, PngIsWholeOnlyWithEveryRowAndChecksum) {
  const bytes rgb = png_rows(61, 37, 8, 2, false);
  const bytes rgba16 = png_rows(13, 9, 16, 6, true);
  const bytes grey1 = png_rows(3, 2, 1, 0, true);
  const bytes palette = png_rows(33, 5, 4, 3, false);
  const bytes plte = png_chunk("PLTE", bytes(48, '\x40'));
  const bytes whole_rgb = png_holding(61, 37, 8, 2, false, rgb);
  const size_t data = whole_rgb.find("IDAT") + 4;
  const size_t data_size = be32(whole_rgb, data - 8);
  bytes changed = whole_rgb;
  changed[data + data_size / 2] ^= 0x10;
  bytes zeroed = whole_rgb;
  std::fill(zeroed.begin() + data + 16, zeroed.begin() + data + data_size - 16,
            '\0');
  // The stream cut in half, its chunk's length and checksum made right.
  const bytes half_stream = zlib_compress(rgb).substr(0, data_size / 2);
  const bytes shortened = whole_rgb.substr(0, data - 8) +
                          png_chunk("IDAT", half_stream) +
                          png_chunk("IEND", "");
  bytes bad_text = png_chunk("tEXt", bytes("Title\0wall", 10));
  bad_text[bad_text.size() - 1] ^= 1;
  bytes bad_end = whole_rgb;
  bad_end[bad_end.size() - 1] ^= 1;
  const struct {
    const char* what;
    bytes png;
    picture_data data;
  } rows[] = {
      {"8-bit RGB", whole_rgb, picture_data::whole},
      {"interlaced 16-bit RGBA", png_holding(13, 9, 16, 6, true, rgba16),
       picture_data::whole},
      {"interlaced 3 x 2 one-bit grey, some passes empty",
       png_holding(3, 2, 1, 0, true, grey1), picture_data::whole},
      {"4-bit palette", png_holding(33, 5, 4, 3, false, palette, plte),
       picture_data::whole},
      {"image data in chunks of 100 bytes",
       png_holding(61, 37, 8, 2, false, rgb, "", "", 100), picture_data::whole},
      {"text after the image data",
       png_holding(61, 37, 8, 2, false, rgb, "",
                   png_chunk("tEXt", bytes("Title\0wall", 10))),
       picture_data::whole},
      {"text with a wrong checksum after the image data",
       png_holding(61, 37, 8, 2, false, rgb, "", bad_text),
       picture_data::whole},
      {"a stream of more bytes than the rows",
       png_holding(61, 37, 8, 2, false, rgb + bytes(500, '\0')),
       picture_data::whole},
      {"bytes after IEND", whole_rgb + bytes(5000, '\0'), picture_data::whole},
      {"a data byte changed, its checksum left", changed,
       picture_data::damaged},
      {"data zeroed but for its ends, as a preallocated download", zeroed,
       picture_data::damaged},
      {"IEND's checksum wrong", bad_end, picture_data::damaged},
      {"the stream cut in half, its checksum right, IEND after", shortened,
       picture_data::damaged},
      {"a whole stream of the first half of the rows",
       png_holding(61, 37, 8, 2, false, rgb.substr(0, rgb.size() / 2)),
       picture_data::damaged},
      {"a whole stream one byte short",
       png_holding(61, 37, 8, 2, false, rgb.substr(0, rgb.size() - 1)),
       picture_data::damaged},
      {"interlaced, a whole stream one byte short",
       png_holding(13, 9, 16, 6, true, rgba16.substr(0, rgba16.size() - 1)),
       picture_data::damaged},
      {"one-bit interlaced, a whole stream one byte short",
       png_holding(3, 2, 1, 0, true, grey1.substr(0, grey1.size() - 1)),
       picture_data::damaged},
      {"image data interrupted by text",
       png_holding(61, 37, 8, 2, false, rgb, "", "", 100)
           .insert(whole_rgb.find("IDAT") + 100 + 8,
                   png_chunk("tEXt", bytes("Title\0wall", 10))),
       picture_data::damaged},
      {"the file ending inside the image data",
       whole_rgb.substr(0, data + data_size / 2), picture_data::cut},
      {"the file ending before IEND",
       whole_rgb.substr(0, whole_rgb.size() - 12), picture_data::cut},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(data_name(png_data(in_memory(r.png))), data_name(r.data));
    // libpng 1.6.39 (Debian 12) stops at IEND's wrong CRC; later ones
    // (Debian 13) have all the rows by then and pass over it.
    if (r.png != bad_end) {
      EXPECT_EQ(pixbuf_reads_file(r.png), r.data == picture_data::whole);
    }
  }
}

// The rows' bytes zlib inflates a stream to (its checksum not checked, as
// libpng leaves it), fed whole.
uint64_t zlib_inflated_bytes(const bytes& stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  inflateValidate(&z, 0);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::vector<unsigned char> out(65536);
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_BUF_ERROR && z.avail_out != 0) break;
    if (result == Z_BUF_ERROR) result = Z_OK;
  }
  const uint64_t total = z.total_out;
  inflateEnd(&z);
  return total;
}

// raw deflated with zlib's given level and strategy; from split on, at
// second_level (0 makes stored blocks), with a full flush between (an
// empty stored block).
bytes deflated(const bytes& raw, int level, int strategy, int second_level,
               size_t split) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
  std::vector<unsigned char> out(deflateBound(&z, raw.size()) + 1024);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(split);
  deflate(&z, Z_FULL_FLUSH);
  deflateParams(&z, second_level, strategy);
  z.avail_in = static_cast<uInt>(raw.size() - split);
  deflate(&z, Z_FINISH);
  const bytes stream(reinterpret_cast<char*>(out.data()), z.total_out);
  deflateEnd(&z);
  return stream;
}

// A PNG's image data that inflates to many times its size is counted by
// its codes, not inflated: the count agrees with zlib's on streams of
// dynamic, fixed and stored blocks, whole, with every bit of their first
// bytes flipped, bytes changed at random, and cut at every length.
TEST(PictureData, PngCountedByCodesAgreesWithZlib) {
  constexpr int width = 300, height = 200;
  // Grey rows of a few long runs, a few of them with a short stored part.
  bytes raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    for (int x = 0; x < width; ++x) {
      raw += static_cast<char>(x < 100 + y % 7 ? 0x20
                               : x < 250       ? 0x80 + y % 3
                                               : 0xF0);
    }
  }
  const uint64_t needed = raw.size();
  const size_t half = raw.size() / 2;
  const struct {
    const char* what;
    bytes stream;
  } streams[] = {
      {"dynamic blocks", deflated(raw, 9, Z_DEFAULT_STRATEGY, 9, half)},
      {"fixed blocks", deflated(raw, 9, Z_FIXED, 9, half)},
      {"runs of one byte back", deflated(raw, 9, Z_RLE, 9, half)},
      {"dynamic, then a stored block of the last row",
       deflated(raw, 9, Z_DEFAULT_STRATEGY, 0, raw.size() - width - 1)},
  };
  const bytes ihdr =
      be32_bytes(width) + be32_bytes(height) + bytes("\x08\0\0\0\0", 5);
  const auto png = [&ihdr](const bytes& stream) {
    return bytes("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", stream) + png_chunk("IEND", "");
  };
  std::mt19937 random(31);
  int whole = 0, damaged = 0;
  for (const auto& s : streams) {
    SCOPED_TRACE(s.what);
    ASSERT_LE(s.stream.size() * 8, needed);
    std::vector<std::pair<std::string, bytes>> cases{{"as made", s.stream}};
    for (size_t bit = 0; bit < std::min<size_t>(s.stream.size(), 48) * 8;
         ++bit) {
      bytes flipped = s.stream;
      flipped[bit / 8] ^= static_cast<char>(1 << bit % 8);
      cases.emplace_back("bit " + std::to_string(bit) + " flipped", flipped);
    }
    for (int i = 0; i < 600; ++i) {
      bytes changed = s.stream;
      std::string what = "changed at";
      for (int n = 0; n <= i % 3; ++n) {
        const size_t at = random() % changed.size();
        changed[at] = static_cast<char>(random());
        what += " " + std::to_string(at);
      }
      cases.emplace_back(what, changed);
    }
    for (size_t size = 0; size < s.stream.size(); ++size) {
      cases.emplace_back("cut to " + std::to_string(size),
                         s.stream.substr(0, size));
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(c.first);
      const bool enough = zlib_inflated_bytes(c.second) >= needed;
      (enough ? whole : damaged) += 1;
      EXPECT_EQ(
          data_name(png_data(in_memory(png(c.second)))),
          data_name(enough ? picture_data::whole : picture_data::damaged));
    }
  }
  // Both verdicts met often, so that the agreement says something.
  EXPECT_GT(whole, 200);
  EXPECT_GT(damaged, 1000);
}

// Image data of more than a megabyte, which the count does not gather, goes
// to zlib whole, from its first bytes, in chunks of 64 kB.
TEST(PictureData, PngOfMoreThanAMegabyteOfDataIsInflatedWhole) {
  constexpr int width = 800, height = 500;
  std::mt19937 random(7);
  bytes raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    for (int x = 0; x < 3 * width; ++x) raw += static_cast<char>(random());
  }
  const bytes stream = zlib_compress(raw);
  ASSERT_GT(stream.size(), size_t{1} << 20);
  const auto png = [](const bytes& data) {
    bytes idat;
    for (size_t at = 0; at < data.size(); at += 65536) {
      idat += png_chunk("IDAT", data.substr(at, 65536));
    }
    return bytes("\x89PNG\r\n\x1a\n", 8) +
           png_chunk("IHDR", be32_bytes(width) + be32_bytes(height) +
                                 bytes("\x08\x02\0\0\0", 5)) +
           idat + png_chunk("IEND", "");
  };
  const struct {
    const char* what;
    bytes data;
    picture_data verdict;
  } rows[] = {
      {"whole", stream, picture_data::whole},
      {"its stream cut at three quarters",
       stream.substr(0, stream.size() * 3 / 4), picture_data::damaged},
      {"its stream one row short",
       zlib_compress(raw.substr(0, raw.size() - 1 - 3 * width)),
       picture_data::damaged},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_STREQ(data_name(png_data(in_memory(png(r.data)))),
                 data_name(r.verdict));
  }
}

// Deflate's bits, first bit first: values from their low bit, Huffman
// codes from their high bit.
struct bit_writer {
  bytes out;
  int held = 0;
  void put(unsigned value, int count) {
    for (int i = 0; i < count; ++i) {
      if (held % 8 == 0) out += '\0';
      if (value >> i & 1) out.back() |= static_cast<char>(1 << held % 8);
      ++held;
    }
  }
  void code(unsigned value, int length) {
    for (int i = length - 1; i >= 0; --i) put(value >> i & 1, 1);
  }
};

// The canonical codes of these lengths (RFC 1951, 3.2.2).
std::vector<unsigned> canonical_codes(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int l : lengths) ++count[l];
  count[0] = 0;
  unsigned next[16] = {}, code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<unsigned> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// How a hand-made zlib stream of one block is made: its header bytes, the
// block's kind, the lengths of a dynamic block's codes, and its data (a
// zero byte, then runs of 258 bytes one back, then the end of the block).
struct hand_stream {
  unsigned char cmf = 0x78, flg = 0x01;
  bool fixed = false;
  std::vector<int> literal_lengths;  // 257 to 286 of them
  std::vector<int> distance_lengths{1};
  bool repeat_first = false;  // the code lengths start with a repeat
  int runs = 0;
  int literal_for_run = 285, distance_code = 0, first_distance = 1;
  bool ends = true;
  bool stored_before = false;
  unsigned stored_complement = 0xfffe;
};

bytes made(const hand_stream& h) {
  bit_writer w;
  w.out = bytes{static_cast<char>(h.cmf), static_cast<char>(h.flg)};
  w.held = 16;
  if (h.stored_before) {
    // A stored block of one zero byte.
    w.put(0, 3);
    w.held = (w.held + 7) / 8 * 8;
    w.out += bytes("\x01\x00", 2) + static_cast<char>(h.stored_complement) +
             static_cast<char>(h.stored_complement >> 8) + '\0';
    w.held += 40;
  }
  w.put(1, 1);
  std::vector<unsigned> literal_codes, distance_codes;
  std::vector<int> literal_lengths = h.literal_lengths;
  std::vector<int> distance_lengths = h.distance_lengths;
  if (h.fixed) {
    w.put(1, 2);
    literal_lengths.assign(288, 8);
    std::fill(literal_lengths.begin() + 144, literal_lengths.begin() + 256, 9);
    std::fill(literal_lengths.begin() + 256, literal_lengths.begin() + 280, 7);
    distance_lengths.assign(32, 5);
  } else {
    w.put(2, 2);
    // The code lengths' code: 18 in two bits, 0-3, 16 and 17 in three.
    std::vector<int> code_lengths(19, 0);
    code_lengths[18] = 2;
    for (int sym : {0, 1, 2, 3, 16, 17}) code_lengths[sym] = 3;
    const std::vector<unsigned> code_codes = canonical_codes(code_lengths);
    static const int order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                  11, 4,  12, 3, 13, 2, 14, 1, 15};
    w.put(static_cast<unsigned>(literal_lengths.size() - 257), 5);
    w.put(static_cast<unsigned>(distance_lengths.size() - 1), 5);
    w.put(18 - 4, 4);  // up to symbol 1, the 18th in the order
    for (int i = 0; i < 18; ++i) w.put(code_lengths[order[i]], 3);
    std::vector<int> all = literal_lengths;
    all.insert(all.end(), distance_lengths.begin(), distance_lengths.end());
    if (h.repeat_first) w.code(code_codes[16], 3), w.put(0, 2);
    for (size_t i = 0; i < all.size();) {
      size_t zeros = 0;
      while (i + zeros < all.size() && all[i + zeros] == 0 && zeros < 138) {
        ++zeros;
      }
      if (zeros >= 11) {
        w.code(code_codes[18], 2);
        w.put(static_cast<unsigned>(zeros - 11), 7);
        i += zeros;
      } else {
        w.code(code_codes[all[i]], 3);
        ++i;
      }
    }
  }
  literal_codes = canonical_codes(literal_lengths);
  distance_codes = canonical_codes(distance_lengths);
  w.code(literal_codes[0], literal_lengths[0]);
  for (int r = 0; r < h.runs; ++r) {
    w.code(literal_codes[h.literal_for_run],
           literal_lengths[h.literal_for_run]);
    const int distance = r == 0 ? h.first_distance : 1;
    const int code = r == 0 && distance == 2 ? 1 : h.distance_code;
    w.code(distance_codes[code], distance_lengths[code]);
  }
  if (h.ends) w.code(literal_codes[256], literal_lengths[256]);
  return w.out + bytes(4, '\0');  // a checksum never read
}

// The rules zlib inflates by, each where it decides the count: every row a
// stream zlib refuses before the rows are full, beside the same stream
// made right, in the PNG count's way and zlib's.
TEST(PictureData, PngCountKeepsZlibsRules) {
  constexpr int width = 300, height = 200;
  const int runs = (height * (1 + width)) / 258 + 1;
  // Literal and length codes for a zero byte, the end and a run of 258.
  std::vector<int> lengths(286, 0);
  lengths[0] = 1;
  lengths[256] = 2;
  lengths[285] = 2;
  hand_stream right{};
  right.literal_lengths = lengths;
  right.runs = runs;
  hand_stream fixed = right;
  fixed.fixed = true;
  const auto with = [](hand_stream h, auto change) {
    change(h);
    return h;
  };
  const struct {
    const char* what;
    hand_stream stream;
    picture_data data;
  } rows[] = {
      {"a dynamic block", right, picture_data::whole},
      {"a fixed block", fixed, picture_data::whole},
      {"a stored byte, then the block",
       with(right, [](hand_stream& h) { h.stored_before = true; }),
       picture_data::whole},
      {"a stored block whose length's complement is wrong",
       with(right,
            [](hand_stream& h) {
              h.stored_before = true;
              h.stored_complement = 0xffff;
            }),
       picture_data::damaged},
      {"287 literal and length codes",
       with(right, [](hand_stream& h) { h.literal_lengths.push_back(0); }),
       picture_data::damaged},
      {"31 distance codes",
       with(right, [](hand_stream& h) { h.distance_lengths.resize(31, 0); }),
       picture_data::damaged},
      {"no end of block code, the runs' code in its place",
       with(right,
            [](hand_stream& h) {
              h.literal_lengths[256] = 0;
              h.literal_lengths[284] = 2;
              h.ends = false;
            }),
       picture_data::damaged},
      {"an incomplete literal code",
       with(right, [](hand_stream& h) { h.literal_lengths[256] = 3; }),
       picture_data::damaged},
      {"an over-subscribed literal code",
       with(right, [](hand_stream& h) { h.literal_lengths[284] = 1; }),
       picture_data::damaged},
      {"code lengths starting with a repeat",
       with(right, [](hand_stream& h) { h.repeat_first = true; }),
       picture_data::damaged},
      {"a fixed block's length code 286",
       with(fixed, [](hand_stream& h) { h.literal_for_run = 286; }),
       picture_data::damaged},
      {"a fixed block's distance code 30",
       with(fixed, [](hand_stream& h) { h.distance_code = 30; }),
       picture_data::damaged},
      {"a first run two back after one byte",
       with(right,
            [](hand_stream& h) {
              h.first_distance = 2;
              h.distance_lengths = {1, 1};
            }),
       picture_data::damaged},
      {"a preset dictionary",
       with(right,
            [](hand_stream& h) {
              h.flg = 0x20;
              h.flg += 31 - (h.cmf * 256 + h.flg) % 31;
            }),
       picture_data::damaged},
      {"a window of 64 kB",
       with(right,
            [](hand_stream& h) {
              h.cmf = 0x88;
              h.flg = 0;
              h.flg += 31 - (h.cmf * 256) % 31;
            }),
       picture_data::damaged},
      {"a header check wrong",
       with(right, [](hand_stream& h) { h.flg = 0x02; }),
       picture_data::damaged},
      {"a method not deflate",
       with(right,
            [](hand_stream& h) {
              h.cmf = 0x77;
              h.flg = 0;
              h.flg += 31 - (h.cmf * 256) % 31;
            }),
       picture_data::damaged},
  };
  const bytes ihdr =
      be32_bytes(width) + be32_bytes(height) + bytes("\x08\0\0\0\0", 5);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const bytes stream = made(r.stream);
    ASSERT_LE(stream.size() * 8, uint64_t{height} * (1 + width));
    const bytes png = bytes("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
                      png_chunk("IDAT", stream) + png_chunk("IEND", "");
    EXPECT_EQ(zlib_inflated_bytes(stream) >= uint64_t{height} * (1 + width),
              r.data == picture_data::whole);
    EXPECT_STREQ(data_name(png_data(in_memory(png))), data_name(r.data));
  }
}

// A JPEG made as jpeg() makes one, with its scans given: each the bytes
// of its header, then a few bytes of data. tables names the Huffman tables
// defined (0x00 DC 0, 0x10 AC 0, ...).
bytes jpeg_scans(unsigned frame, const std::vector<unsigned>& sampling,
                 const std::vector<unsigned>& tables,
                 const std::vector<bytes>& scans, const bytes& extra = "") {
  const bytes quant =
      bytes(1, '\0') + bytes(64, '\x10') + '\x01' + bytes(64, '\x11');
  bytes huffman;
  for (unsigned table : tables) {
    // Three codes of two bits (libjpeg refuses a code of all ones).
    huffman += bytes(1, static_cast<char>(table)) + bytes("\0\3", 2) +
               bytes(14, '\0') + bytes("\1\2\3", 3);
  }
  bytes sof = bytes(1, '\x08') + be16_bytes(48) + be16_bytes(64) +
              static_cast<char>(sampling.size());
  for (size_t c = 0; c < sampling.size(); ++c) {
    sof += bytes{static_cast<char>(c + 1), static_cast<char>(sampling[c]),
                 static_cast<char>(c == 0 ? 0 : 1)};
  }
  bytes out = bytes("\xFF\xD8", 2) +
              segment(0xE0, bytes("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) + extra +
              segment(0xDB, quant) + segment(frame, sof);
  if (!huffman.empty()) out += segment(0xC4, huffman);
  for (const bytes& scan : scans) {
    out += segment(0xDA, scan) + bytes("\x12\x34\xFF\x00\x56\x78", 6);
  }
  return out + "\xFF\xD9";
}

// A scan's header: its components (id, then DC and AC table), then Ss, Se
// and Ah/Al.
bytes scan(const std::vector<std::pair<int, int>>& components, int ss, int se,
           int ah_al) {
  bytes s(1, static_cast<char>(components.size()));
  for (const auto& c : components) {
    s += bytes{static_cast<char>(c.first), static_cast<char>(c.second)};
  }
  return s + bytes{static_cast<char>(ss), static_cast<char>(se),
                   static_cast<char>(ah_al)};
}

// A JPEG is whole once its end marker is found past every scan libjpeg
// decodes; one whose scan libjpeg refuses (its frame, tables or
// progression) is damaged. Each row is one GdkPixbuf's libjpeg decodes or
// refuses; a cut one it shows with grey rows.
TEST(PictureData, JpegIsWholeOnlyWithScansLibjpegDecodes) {
  const std::vector<unsigned> all_tables = {0x00, 0x10, 0x01, 0x11};
  const std::vector<unsigned> s420 = {0x22, 0x11, 0x11};
  const bytes ycc = scan({{1, 0x00}, {2, 0x11}, {3, 0x11}}, 0, 63, 0);
  const bytes dc = scan({{1, 0x00}, {2, 0x10}, {3, 0x10}}, 0, 0, 0);
  const bytes ac1 = scan({{1, 0x00}}, 1, 63, 0);
  const bytes baseline = jpeg_scans(0xC0, s420, all_tables, {ycc});
  const size_t app0_end = 2 + 18;
  const size_t sof = baseline.find("\xFF\xC0");
  const size_t sos = baseline.find("\xFF\xDA");
  const bytes frame = baseline.substr(
      sof, 2 + (size_t{static_cast<unsigned char>(baseline[sof + 2])} << 8 |
                static_cast<unsigned char>(baseline[sof + 3])));
  const struct {
    const char* what;
    bytes jpeg;
    picture_data data;
  } rows[] = {
      {"baseline 4:2:0", baseline, picture_data::whole},
      {"baseline, grey",
       jpeg_scans(0xC0, {0x11}, all_tables, {scan({{1, 0}}, 0, 63, 0)}),
       picture_data::whole},
      {"baseline, three scans",
       jpeg_scans(0xC0, s420, all_tables,
                  {scan({{1, 0x00}}, 0, 63, 0), scan({{2, 0x11}}, 0, 63, 0),
                   scan({{3, 0x11}}, 0, 63, 0)}),
       picture_data::whole},
      {"progressive",
       jpeg_scans(
           0xC2, s420, all_tables,
           {dc, ac1, scan({{2, 0x01}}, 1, 63, 0), scan({{3, 0x01}}, 1, 63, 0)}),
       picture_data::whole},
      {"progressive with refinement",
       jpeg_scans(0xC2, s420, all_tables,
                  {scan({{1, 0x00}, {2, 0x10}, {3, 0x10}}, 0, 0, 0x01),
                   scan({{1, 0}}, 0, 0, 0x10), scan({{1, 0x00}}, 1, 5, 0x02),
                   scan({{1, 0x00}}, 1, 5, 0x21)}),
       picture_data::whole},
      {"4:2:2 sampling",
       jpeg_scans(0xC0, {0x21, 0x11, 0x11}, all_tables, {ycc}),
       picture_data::whole},
      {"two stray bytes after APP0",
       baseline.substr(0, app0_end) + "\x01\x02" + baseline.substr(app0_end),
       picture_data::whole},
      {"stray bytes and fill bytes before the end",
       baseline.substr(0, baseline.size() - 2) + "\x05\xFF\xFF\xD9",
       picture_data::whole},
      {"no Huffman tables", jpeg_scans(0xC0, s420, {}, {ycc}),
       picture_data::whole},
      {"no AC table 1", jpeg_scans(0xC0, s420, {0x00, 0x10, 0x01}, {ycc}),
       picture_data::whole},
      {"4:2:0 with 2 x 2 chroma: 12 blocks in an MCU",
       jpeg_scans(0xC0, {0x22, 0x22, 0x22}, all_tables, {ycc}),
       picture_data::damaged},
      {"3 x 1, 2 x 1 and 1 x 1: 2 does not divide 3, 6 blocks",
       jpeg_scans(0xC0, {0x31, 0x21, 0x11}, all_tables, {ycc}),
       picture_data::damaged},
      {"3 x 1, 1 x 1 and 1 x 1: 5 blocks",
       jpeg_scans(0xC0, {0x31, 0x11, 0x11}, all_tables, {ycc}),
       picture_data::whole},
      {"a DC table selector of 4",
       jpeg_scans(0xC0, s420, all_tables,
                  {scan({{1, 0x40}, {2, 0x11}, {3, 0x11}}, 0, 63, 0)}),
       picture_data::damaged},
      {"an AC table selector naming table 2, not defined",
       jpeg_scans(0xC0, s420, all_tables,
                  {scan({{1, 0x02}, {2, 0x11}, {3, 0x11}}, 0, 63, 0)}),
       picture_data::damaged},
      {"a DC table 2, defined",
       jpeg_scans(0xC0, s420, {0x00, 0x10, 0x02, 0x11},
                  {scan({{1, 0x20}, {2, 0x01}, {3, 0x01}}, 0, 63, 0)}),
       picture_data::whole},
      {"progressive DC scan with Se 63",
       jpeg_scans(0xC2, s420, all_tables,
                  {scan({{1, 0x00}, {2, 0x10}, {3, 0x10}}, 0, 63, 0)}),
       picture_data::damaged},
      {"progressive AC scan of two components",
       jpeg_scans(0xC2, s420, all_tables,
                  {dc, scan({{1, 0x00}, {2, 0x11}}, 1, 63, 0)}),
       picture_data::damaged},
      {"progressive AC scan with Ss after Se",
       jpeg_scans(0xC2, s420, all_tables, {dc, scan({{1, 0x00}}, 9, 5, 0)}),
       picture_data::damaged},
      {"progressive refinement with Al not Ah - 1",
       jpeg_scans(0xC2, s420, all_tables, {dc, scan({{1, 0}}, 0, 0, 0x20)}),
       picture_data::damaged},
      {"progressive Al of 14",
       jpeg_scans(0xC2, s420, all_tables,
                  {scan({{1, 0x00}, {2, 0x10}, {3, 0x10}}, 0, 0, 0x0E)}),
       picture_data::damaged},
      {"progressive AC scan with Se 64",
       jpeg_scans(0xC2, s420, all_tables, {dc, scan({{1, 0x00}}, 1, 64, 0)}),
       picture_data::damaged},
      {"a later scan naming no component of the frame",
       jpeg_scans(0xC2, s420, all_tables, {dc, scan({{7, 0x00}}, 1, 63, 0)}),
       picture_data::damaged},
      {"a DC scan's table undefined in progressive",
       jpeg_scans(0xC2, s420, {0x10, 0x11}, {dc}), picture_data::damaged},
      {"cut, two stray bytes after APP0",
       (baseline.substr(0, app0_end) + "\x01\x02" + baseline.substr(app0_end))
           .substr(0, baseline.size() - 2),
       picture_data::cut},
      {"no end marker", baseline.substr(0, baseline.size() - 2),
       picture_data::cut},
      {"a second frame header after the scan",
       baseline.substr(0, baseline.size() - 2) + frame + "\xFF\xD9",
       picture_data::damaged},
      {"a second frame header before the scan",
       baseline.substr(0, sos) + frame + baseline.substr(sos),
       picture_data::damaged},
      {"an unknown marker segment after the scan",
       baseline.substr(0, baseline.size() - 2) +
           bytes("\xFF\xF0\0\x04"
                 "ab",
                 6) +
           "\xFF\xD9",
       picture_data::damaged},
      {"a second start marker after the scan",
       baseline.substr(0, baseline.size() - 2) + "\xFF\xD8\xFF\xD9",
       picture_data::damaged},
  };
  const std::string dir = make_temp_dir();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(data_name(jpeg_data(in_memory(r.jpeg))), data_name(r.data));
    // libjpeg shows a cut scan with its missing rows grey. glycin's decoder
    // (Debian 14) judges these scans by rules of its own.
    const bool reads = pixbuf_reads_file(r.jpeg);
    if (r.data != picture_data::cut && !pixbuf_uses_glycin()) {
      EXPECT_EQ(reads, r.data == picture_data::whole);
    }
    // Whatever decodes GdkPixbuf's JPEGs, none it refuses is passed.
    write_bytes(dir + "/p.jpg", r.jpeg);
    std::string why;
    if (is_showable_picture(dir + "/p.jpg", why)) {
      EXPECT_TRUE(reads) << "passed, but GdkPixbuf refuses it";
    }
  }
  remove_tree(dir);
}

bytes little16(unsigned v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// An uncompressed 4 x 4 little-endian TIFF of one strip: samples of bits
// each in the given colour model, a colour map for a palette, its directory
// last.
bytes tiff_of(unsigned bits, unsigned samples, unsigned photometric) {
  const unsigned side = 4;
  const unsigned row = (side * bits * samples + 7) / 8;
  bytes pixels;
  for (unsigned i = 0; i < row * side; ++i) {
    pixels += static_cast<char>(i * 37);
  }
  bytes extra;
  const uint32_t depths_at = 8 + static_cast<uint32_t>(pixels.size());
  if (samples > 2) {
    for (unsigned k = 0; k < samples; ++k) extra += little16(bits);
  }
  const uint32_t map_at = depths_at + static_cast<uint32_t>(extra.size());
  const unsigned map_entries = 3u << bits;
  if (photometric == 3) {
    for (unsigned k = 0; k < map_entries; ++k) extra += little16(k * 7);
  }
  std::vector<bytes> entries;
  const auto entry = [&entries](unsigned tag, unsigned type, uint32_t count,
                                const bytes& value) {
    entries.push_back(little16(tag) + little16(type) + little32(count) + value +
                      bytes(4 - value.size(), '\0'));
  };
  const auto short_value = [&entry](unsigned tag, unsigned value) {
    entry(tag, 3, 1, little16(value));
  };
  short_value(256, side);
  short_value(257, side);
  if (samples > 2) {
    entry(258, 3, samples, little32(depths_at));
  } else {
    entry(258, 3, samples,
          samples == 2 ? little16(bits) + little16(bits) : little16(bits));
  }
  short_value(259, 1);
  short_value(262, photometric);
  entry(273, 4, 1, little32(8));
  short_value(277, samples);
  short_value(278, side);
  entry(279, 4, 1, little32(static_cast<uint32_t>(pixels.size())));
  if (photometric == 3) entry(320, 3, map_entries, little32(map_at));
  bytes directory = little16(static_cast<unsigned>(entries.size()));
  for (const bytes& e : entries) directory += e;
  directory += little32(0);
  return bytes("II*\0", 4) +
         little32(depths_at + static_cast<uint32_t>(extra.size())) + pixels +
         extra + directory;
}

// A TIFF is shown only in a sample layout libtiff's RGBA reading draws:
// GdkPixbuf reads the size of every one of these and then fails on some.
TEST(PictureData, TiffIsShownOnlyInSampleLayoutsLibtiffDraws) {
  const struct {
    const char* what;
    unsigned bits, samples, photometric;
    bool drawn;
  } rows[] = {
      {"8-bit grey", 8, 1, 1, true},
      {"16-bit grey", 16, 1, 1, true},
      {"8-bit RGB", 8, 3, 2, true},
      {"16-bit RGB", 16, 3, 2, true},
      {"4-bit palette", 4, 1, 3, true},
      {"8-bit palette", 8, 1, 3, true},
      {"4-bit grey", 4, 1, 1, true},
      {"2-bit white-is-zero", 2, 1, 0, true},
      {"4-bit RGB", 4, 3, 2, false},
      {"1-bit RGB", 1, 3, 2, false},
      {"16-bit palette", 16, 1, 3, false},
      {"4-bit grey with two samples", 4, 2, 1, false},
      {"2-bit white-is-zero with three samples", 2, 3, 0, false},
  };
  const std::string dir = make_temp_dir();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const bytes tiff = tiff_of(r.bits, r.samples, r.photometric);
    // glycin's decoder (Debian 14) draws no palette and no grey of 2 or 4
    // bits; the check then goes by what it draws.
    const bool reads = pixbuf_reads_file(tiff);
    if (!pixbuf_uses_glycin()) {
      EXPECT_EQ(reads, r.drawn);
    }
    write_bytes(dir + "/p.tiff", tiff);
    std::string why;
    EXPECT_EQ(is_showable_picture(dir + "/p.tiff", why), reads) << why;
    EXPECT_EQ(tiff_samples_decode(in_memory(tiff)), r.drawn);
  }
  remove_tree(dir);
}

}  // namespace
