// AVIF, HEIC and JPEG XL as Debian's encoders write them: their declared
// size read from their boxes or SizeHeader as their GdkPixbuf loader reads
// it (where one is installed), on the encoders' files and thousands of
// damaged ones, and a file shorter than its boxes judged cut.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "encoded_picture.h"
#include "linux/picture_check.h"
#include "linux/picture_header.h"
#include "linux/picture_iso.h"
#include "picture_support.h"

namespace {

using bytes = std::string;

picture_file in_memory(const bytes& b) {
  return {-1, static_cast<int64_t>(b.size()),
          reinterpret_cast<const unsigned char*>(b.data()), b.size()};
}

std::optional<picture_size> plain_size(const bytes& b) {
  const picture_file file = in_memory(b);
  if (std::optional<picture_size> iso = plain_iso_size(file)) return iso;
  return plain_jxl_size(file);
}

struct seen_size {
  picture_size size{0, 0};
  bool seen = false;
};

void on_size_prepared(GdkPixbufLoader*, int width, int height, gpointer data) {
  auto* seen = static_cast<seen_size*>(data);
  seen->size = {width, height};
  seen->seen = true;
}

// The size the loader GdkPixbuf picks for these bytes tells, and whether it
// decodes them; nullopt where it has none or refuses them.
std::optional<picture_size> pixbuf_size(const bytes& b) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  seen_size seen;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared),
                   &seen);
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(b.data()), b.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  const bool decoded = gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
  g_object_unref(loader);
  if (!written || !closed || !decoded || !seen.seen) return std::nullopt;
  return seen.size;
}

// A JPEG XL codestream's SizeHeader written field by field, lowest bit
// first, as the format lays it out, for sizes no encoder here makes cheaply.
struct bit_writer {
  bytes out;
  size_t bit = 0;
  void put(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i, ++bit) {
      if (bit % 8 == 0) out += '\0';
      if ((value >> i) & 1) out.back() |= static_cast<char>(1 << (bit % 8));
    }
  }
  // A side as U32(Bits(9) + 1, Bits(13) + 1, Bits(18) + 1, Bits(30) + 1).
  void side(uint32_t value) {
    const unsigned bits[] = {9, 13, 18, 30};
    for (unsigned selector = 0; selector < 4; ++selector) {
      if (value - 1 < (uint64_t{1} << bits[selector])) {
        put(selector, 2);
        put(value - 1, bits[selector]);
        return;
      }
    }
  }
};

// A bare codestream declaring width x height (no ratio), then filler.
bytes jxl_declaring(uint32_t width, uint32_t height) {
  bit_writer w;
  w.put(0, 1);  // not small
  w.side(height);
  w.put(0, 3);  // no ratio
  w.side(width);
  return bytes("\xFF\x0A", 2) + w.out + bytes(32, '\0');
}

// The same codestream in a container: signature, ftyp, jxlc.
bytes in_jxl_container(const bytes& codestream) {
  return bytes("\0\0\0\x0CJXL \r\n\x87\n", 12) +
         bytes(
             "\0\0\0\x14"
             "ftypjxl \0\0\0\0jxl ",
             20) +
         be32_bytes(static_cast<uint32_t>(8 + codestream.size())) + "jxlc" +
         codestream;
}

class ExtraFormats : public testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override { remove_tree(dir_); }

  // The encoder's file, or the test skipped where the encoder is missing.
  bytes encoded(encoded_kind kind, int width, int height) {
    const std::string path = dir_ + "/" + std::to_string(++made_) + ".pic";
    std::string why;
    if (!make_encoded_picture(path, kind, width, height, 0x336699, why)) {
      ADD_FAILURE() << why;
      return "";
    }
    return read_bytes(path);
  }

  std::string dir_;
  int made_ = 0;
};

// Each encoder's picture is read at the size it was made, which is the size
// its loader reads where one is installed: the SizeHeader's multiples of 8,
// its ratios and each width of its numbers, and an AVIF of odd sides.
TEST_F(ExtraFormats, ReadTheSizeTheEncoderWroteAsTheLoaderDoes) {
  const struct {
    const char* what;
    encoded_kind kind;
    int width, height;
  } rows[] = {
      {"AVIF 64 x 48", encoded_kind::avif, 64, 48},
      {"AVIF 333 x 17", encoded_kind::avif, 333, 17},
      // libheif 1.23 codes other sides padded and crops them with a clap
      // box: ispe then gives the decoded size, which the check counts.
      {"HEIC 64 x 64", encoded_kind::heic, 64, 64},
      {"HEIC 704 x 576", encoded_kind::heic, 704, 576},
      {"JPEG XL 64 x 48: 4:3 of a multiple of 8", encoded_kind::jxl, 64, 48},
      {"JPEG XL 256 x 256: 1:1", encoded_kind::jxl, 256, 256},
      {"JPEG XL 1920 x 1080: 16:9 of 9 bits", encoded_kind::jxl, 1920, 1080},
      {"JPEG XL 37 x 1001: no ratio, 9 and 13 bits", encoded_kind::jxl, 37,
       1001},
      {"JPEG XL 240 x 16: small, no ratio", encoded_kind::jxl, 240, 16},
      {"JPEG XL in its container, 123 x 45", encoded_kind::jxl_container, 123,
       45},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const bytes b = encoded(r.kind, r.width, r.height);
    const std::optional<picture_size> plain = plain_size(b);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, r.width);
    EXPECT_EQ(plain->height, r.height);
    if (!gdk_pixbuf_takes(mime_type_of(r.kind))) continue;
    const std::optional<picture_size> reference = pixbuf_size(b);
    ASSERT_TRUE(reference) << "the loader refuses the encoder's own file";
    EXPECT_EQ(reference->width, r.width);
    EXPECT_EQ(reference->height, r.height);
  }
}

// The primary item's size, not another item's: a grid AVIF (its grid item
// first, then its cells), as its loader reads it, and the same with pitm
// naming its first cell (which libavif then refuses: a cell of a grid).
TEST_F(ExtraFormats, ReadThePrimaryItemsSizeNotAnothers) {
  const bytes grid = encoded(encoded_kind::avif_grid, 256, 128);
  bytes cell = grid;
  const size_t pitm = cell.find("pitm");
  ASSERT_NE(pitm, bytes::npos);
  ASSERT_EQ(cell.substr(pitm + 4, 6), bytes("\0\0\0\0\0\1", 6));
  cell[pitm + 9] = 2;
  const struct {
    const char* what;
    bytes content;
    int width, height;
    bool compared;  // with the loader, where one is installed
  } rows[] = {
      {"grid of 2 x 2 cells", grid, 256, 128, true},
      {"its first cell named primary", cell, 128, 64, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::optional<picture_size> plain = plain_size(r.content);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, r.width);
    EXPECT_EQ(plain->height, r.height);
    if (!r.compared || !gdk_pixbuf_takes("image/avif")) continue;
    const std::optional<picture_size> reference = pixbuf_size(r.content);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->width, r.width);
    EXPECT_EQ(reference->height, r.height);
  }
}

// The same codestream in a container's jxlp boxes, split after its first
// split bytes: each box its 4-byte index (the last's top bit set) first.
bytes in_jxlp_boxes(const bytes& codestream, size_t split) {
  const bytes first = codestream.substr(0, split);
  const bytes rest = codestream.substr(split);
  return bytes("\0\0\0\x0CJXL \r\n\x87\n", 12) +
         bytes(
             "\0\0\0\x14"
             "ftypjxl \0\0\0\0jxl ",
             20) +
         be32_bytes(static_cast<uint32_t>(12 + first.size())) + "jxlp" +
         be32_bytes(0) + first +
         be32_bytes(static_cast<uint32_t>(12 + rest.size())) + "jxlp" +
         be32_bytes(0x80000001u) + rest;
}

// SizeHeaders of every number width, made bit by bit: the sizes no encoder
// here writes (an 18- and a 30-bit side), bare, in a container's jxlc box,
// and split across its jxlp boxes inside the SizeHeader.
TEST(ExtraHeaders, ReadEveryWidthOfTheJxlSizeHeader) {
  const struct {
    const char* what;
    uint32_t width, height;
  } rows[] = {
      {"9 bits", 512, 1},
      {"13 bits", 8192, 513},
      {"18 bits", 270000, 8193},
      {"30 bits", 1u << 30, 262145},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    for (const int box : {0, 1, 2}) {
      SCOPED_TRACE(box == 0   ? "bare"
                   : box == 1 ? "in a jxlc box"
                              : "split across two jxlp boxes");
      bytes b = jxl_declaring(r.width, r.height);
      if (box == 1) b = in_jxl_container(b);
      if (box == 2) b = in_jxlp_boxes(b, 3);
      const std::optional<picture_size> plain = plain_jxl_size(in_memory(b));
      ASSERT_TRUE(plain);
      EXPECT_EQ(uint32_t(plain->width), r.width);
      EXPECT_EQ(uint32_t(plain->height), r.height);
    }
  }
  // Cut before its width ends: no size.
  const bytes cut = jxl_declaring(270000, 8193).substr(0, 5);
  EXPECT_FALSE(plain_jxl_size(in_memory(cut)));
}

// Where the loader's header lies for each seed: an ISO file's boxes up to
// the end of meta, a JPEG XL's first 16 codestream bytes.
size_t header_end(const bytes& b) {
  if (b.compare(4, 4, "ftyp") == 0) {
    for (size_t at = 0; at + 8 <= b.size();) {
      const uint32_t size =
          uint32_t(static_cast<unsigned char>(b[at])) << 24 |
          uint32_t(static_cast<unsigned char>(b[at + 1])) << 16 |
          uint32_t(static_cast<unsigned char>(b[at + 2])) << 8 |
          static_cast<unsigned char>(b[at + 3]);
      if (b.compare(at + 4, 4, "meta") == 0) return at + size;
      if (size < 8) break;
      at += size;
    }
    return b.size();
  }
  const size_t stream = b.find("\xFF\x0A");
  return std::min(b.size(), stream + 16);
}

// Whether b differs from seed inside the box whose type lies at type_at
// (npos for none).
bool changed_inside(const bytes& b, const bytes& seed, size_t type_at) {
  if (type_at == bytes::npos || type_at < 4) return false;
  const size_t start = type_at - 4;
  const uint32_t size =
      uint32_t(static_cast<unsigned char>(seed[start])) << 24 |
      uint32_t(static_cast<unsigned char>(seed[start + 1])) << 16 |
      uint32_t(static_cast<unsigned char>(seed[start + 2])) << 8 |
      static_cast<unsigned char>(seed[start + 3]);
  const size_t end = std::min(seed.size(), start + size);
  return b.size() < end ||
         b.compare(start, end - start, seed, start, end - start) != 0;
}

// Damaged headers: one to three bytes of the boxes up to meta's end, or of
// the codestream's start, changed, or the file cut inside them. The plain
// reading may leave any to the loader, but a size it reads where the loader
// decodes the file is the loader's (but for a changed ispe or codec
// configuration, whose coded size the decoders go by).
TEST_F(ExtraFormats, ReadNoDamagedHeaderAtASizeTheLoaderDoesNot) {
  constexpr int mutants_per_seed = 1500;
  // Mutants decoded by the loader are kept to 16 megapixels, each a fraction
  // of a second.
  constexpr int64_t max_compared_pixels = int64_t{1} << 24;
  const struct {
    const char* what;
    encoded_kind kind;
  } seeds[] = {
      {"AVIF", encoded_kind::avif},
      {"HEIC", encoded_kind::heic},
      {"bare JPEG XL", encoded_kind::jxl},
      {"JPEG XL container", encoded_kind::jxl_container},
  };
  for (const auto& s : seeds) {
    SCOPED_TRACE(s.what);
    // Sides libheif codes unpadded.
    const bytes seed = encoded(s.kind, 128, 64);
    // glycin's loaders (Debian 14) start a sandboxed process for each
    // picture, minutes for the mutants: there the size is compared on the
    // encoders' files alone.
    const bool loader =
        !pixbuf_uses_glycin() && gdk_pixbuf_takes(mime_type_of(s.kind));
    std::mt19937 random(static_cast<unsigned>(seed.size()));
    const size_t end = header_end(seed);
    const size_t ispe = seed.find("ispe");
    const size_t codec =
        seed.find(s.kind == encoded_kind::heic ? "hvcC" : "av1C");
    int read_plainly = 0, compared = 0;
    for (int n = 0; n < mutants_per_seed; ++n) {
      bytes b = seed;
      if (random() % 10 == 0) {
        b.resize(random() % end);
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
      }
      const std::optional<picture_size> plain = plain_size(b);
      if (!plain) continue;
      ++read_plainly;
      if (!loader ||
          int64_t{plain->width} * plain->height > max_compared_pixels) {
        continue;
      }
      const std::optional<picture_size> reference = pixbuf_size(b);
      if (!reference) continue;
      // libavif and libheif tell the size of the coded picture, from the
      // codec's own headers (HEVC's in hvcC), not ispe's: a changed ispe or
      // codec header is read as ispe says.
      if (changed_inside(b, seed, ispe) || changed_inside(b, seed, codec)) {
        continue;
      }
      ++compared;
      ASSERT_EQ(plain->width, reference->width) << "mutant " << n;
      ASSERT_EQ(plain->height, reference->height) << "mutant " << n;
    }
    EXPECT_GT(read_plainly, mutants_per_seed / 20);
    if (loader) {
      EXPECT_GT(compared, mutants_per_seed / 20);
    }
  }
}

// The top-level box of type in an ISO media file: where it starts.
size_t box_at(const bytes& b, const char* type) {
  for (size_t at = 0; at + 8 <= b.size();) {
    const uint32_t size = uint32_t(static_cast<unsigned char>(b[at])) << 24 |
                          uint32_t(static_cast<unsigned char>(b[at + 1]))
                              << 16 |
                          uint32_t(static_cast<unsigned char>(b[at + 2])) << 8 |
                          static_cast<unsigned char>(b[at + 3]);
    if (b.compare(at + 4, 4, type) == 0) return at;
    if (size < 8) break;
    at += size;
  }
  return bytes::npos;
}

// Shorter than its boxes: cut, as every other kind; longer (a trailer of
// zeros, a last box reaching the file's end) is whole. Judged for a Qt
// desktop, so that no GdkPixbuf loader need be installed.
TEST_F(ExtraFormats, AFileShorterThanItsBoxesIsCut) {
  const bytes avif = encoded(encoded_kind::avif, 200, 150);
  const bytes heic = encoded(encoded_kind::heic, 200, 150);
  const bytes jxl = encoded(encoded_kind::jxl_container, 200, 150);
  // mdat's size 0: it reaches the file's end, and only iloc tells its
  // data's end.
  bytes open_mdat = avif;
  const size_t mdat = box_at(avif, "mdat");
  ASSERT_NE(mdat, bytes::npos);
  open_mdat.replace(mdat, 4, bytes(4, '\0'));
  const struct {
    const char* what;
    bytes content;
    const char* why;
  } rows[] = {
      {"whole AVIF", avif, ""},
      {"AVIF cut by a byte", avif.substr(0, avif.size() - 1),
       "the file is cut short"},
      {"AVIF cut inside its mdat's header", avif.substr(0, mdat + 4),
       "the file is cut short"},
      {"AVIF with zeros after its last box", avif + bytes(10, '\0'), ""},
      {"AVIF whose mdat reaches the file's end", open_mdat, ""},
      {"AVIF whose open mdat is cut by a byte",
       open_mdat.substr(0, open_mdat.size() - 1), "the file is cut short"},
      {"whole HEIC", heic, ""},
      {"HEIC cut by 10 bytes", heic.substr(0, heic.size() - 10),
       "the file is cut short"},
      {"whole JPEG XL container", jxl, ""},
      {"JPEG XL container cut inside its codestream",
       jxl.substr(0, jxl.size() - 5), "the file is cut short"},
  };
  int index = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir_ + "/" + std::to_string(++index) + ".pic";
    write_bytes(path, r.content);
    std::string why;
    EXPECT_EQ(is_showable_picture(path, why, picture_decoder::qt),
              *r.why == '\0')
        << why;
    EXPECT_EQ(why, r.why);
  }
}

// A header declaring more than the 67 megapixels is refused without a
// decode, bare, in a container, and in an AVIF's ispe.
TEST_F(ExtraFormats, AHeaderDeclaringTooManyPixelsIsRefusedUndecoded) {
  bytes huge_avif = encoded(encoded_kind::avif, 64, 48);
  const size_t ispe = huge_avif.find("ispe");
  ASSERT_NE(ispe, bytes::npos);
  huge_avif.replace(ispe + 8, 8, be32_bytes(9000) + be32_bytes(8000));
  const struct {
    const char* what;
    bytes content;
    const char* why;
  } rows[] = {
      {"bare JPEG XL of 9000 x 8000", jxl_declaring(9000, 8000),
       "9000 x 8000 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"JPEG XL container of 8192 x 8193",
       in_jxl_container(jxl_declaring(8192, 8193)),
       "8192 x 8193 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"AVIF whose ispe says 9000 x 8000", huge_avif,
       "9000 x 8000 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
  };
  int index = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir_ + "/" + std::to_string(++index) + ".pic";
    write_bytes(path, r.content);
    std::string why;
    EXPECT_FALSE(is_showable_picture(path, why, picture_decoder::qt));
    EXPECT_EQ(why, r.why);
  }
}

// Offered to a GdkPixbuf desktop only where GdkPixbuf has a loader for the
// kind, else skipped with the package that brings one (Debian 12 has none
// for JPEG XL); a Qt desktop's plugins are its back end's to judge. Each
// loader is hidden in turn in the desktop suites.
TEST_F(ExtraFormats, AreOfferedToGdkPixbufDesktopsOnlyWithTheirLoader) {
  const struct {
    const char* what;
    encoded_kind kind;
  } rows[] = {
      {"AVIF", encoded_kind::avif},
      {"HEIC", encoded_kind::heic},
      {"bare JPEG XL", encoded_kind::jxl},
      {"JPEG XL container", encoded_kind::jxl_container},
  };
  int index = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir_ + "/" + std::to_string(++index) + ".pic";
    write_bytes(path, encoded(r.kind, 80, 60));
    const bool loader = gdk_pixbuf_takes(mime_type_of(r.kind));
    std::string why;
    EXPECT_EQ(is_showable_picture(path, why), loader) << why;
    EXPECT_EQ(why, loader ? "" : missing_loader_words(r.kind));
    why.clear();
    EXPECT_TRUE(is_showable_picture(path, why, picture_decoder::qt)) << why;
  }
  // Debian 12 has the AVIF and HEIF loaders but none for JPEG XL: there the
  // rows judge both ways.
  if (read_bytes("/etc/debian_version").rfind("12.", 0) == 0) {
    EXPECT_FALSE(gdk_pixbuf_takes("image/jxl"));
  }
}

}  // namespace
