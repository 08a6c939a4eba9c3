// The plain header reading, against GdkPixbuf's own loaders: whatever size
// it reads, the loader reads too, on well-formed pictures and on thousands
// of damaged ones; everything else it leaves to the loader.
#include "linux/picture_header.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/test_support.h"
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

std::optional<picture_size> plain_size(const bytes& b, const char* type) {
  const picture_file file = in_memory(b);
  return std::string(type) == "png" ? plain_png_size(file)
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
  std::vector<seed> all = {
      {"GdkPixbuf's own PNG", "png", read_bytes(dir + "/real.png")},
      {"GdkPixbuf's own JPEG", "jpeg", read_bytes(dir + "/real.jpg")},
      {"GdkPixbuf's own noise JPEG", "jpeg", read_bytes(dir + "/noise.jpg")},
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

}  // namespace
