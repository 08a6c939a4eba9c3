// The EXIF orientation read from a JPEG's segments before its first scan,
// for the desktops that draw photos as stored: every place it may sit, and
// segments that lie about their sizes read no further than they hold.
#include "linux/support/jpeg_orientation.h"

#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "picture_support.h"

namespace {

// Only the low 16 bits survive the casts. The tag 0x0112 becomes 01 12 in big-endian order and 12
// 01 in little-endian.
std::string u16(unsigned value, bool little) {
  const char high = static_cast<char>(value >> 8);
  const char low = static_cast<char>(value & 0xff);
  return little ? std::string{low, high} : std::string{high, low};
}

// The order of the halves follows the order of the bytes within them: 8 gives 08 00 00 00 when
// little, 00 00 00 08 otherwise.
std::string u32(unsigned value, bool little) {
  return little ? u16(value & 0xffff, true) + u16(value >> 16, true)
                : u16(value >> 16, false) + u16(value & 0xffff, false);
}

// A segment: marker, then its length (counting itself) and data.
std::string segment(unsigned char marker, const std::string& data) {
  // JPEG lengths are big-endian whatever order the Exif data inside uses. The two length bytes
  // count too, so 14 bytes of data declare 16, and data over 65533 bytes would wrap the field.
  return std::string{'\xFF', static_cast<char>(marker)} +
         u16(static_cast<unsigned>(data.size() + 2), false) + data;
}

// Exif data of one IFD holding entries (tag, type, count, value).
struct entry {
  unsigned tag, type, count, value;
};
// The IFD is written right after the 8-byte TIFF header whatever ifd_offset says, so any offset
// but 8 points away from it. A claimed_count of 0 means the real number of entries; another value
// makes the count disagree with them.
std::string exif(bool little, std::initializer_list<entry> entries,
                 unsigned ifd_offset = 8, unsigned claimed_count = 0) {
  std::string tiff =
      std::string(little ? "II" : "MM") + u16(42, little) +
      u32(ifd_offset, little) +
      u16(claimed_count ? claimed_count : static_cast<unsigned>(entries.size()),
          little);
  for (const entry& e : entries) {
    // Each entry takes 12 bytes. The value fills the first two of its four bytes in either byte
    // order, where a SHORT belongs; a big-endian LONG of 6 would therefore read as 0x60000.
    tiff += u16(e.tag, little) + u16(e.type, little) + u32(e.count, little) +
            u16(e.value, little) + u16(0, little);
  }
  // A next-IFD offset of zero ends the chain.
  tiff += u32(0, little);
  // The explicit length keeps both NUL bytes, at which a plain C string would stop.
  return std::string("Exif\0\0", 6) + tiff;
}

// Exif data whose one IFD, holding the orientation, sits pad bytes after the
// TIFF header: a long segment, read by itself.
std::string exif_far(unsigned orientation, size_t pad) {
  // The offset counts from "MM", not from "Exif", hence 8 + pad. With a pad of 60000 the data is
  // 60032 bytes, still within what one segment can declare.
  return std::string("Exif\0\0MM\0*", 10) +
         u32(static_cast<unsigned>(8 + pad), false) + std::string(pad, '\0') +
         u16(1, false) + u16(0x0112, false) + u16(3, false) + u32(1, false) +
         u16(orientation, false) + u16(0, false) + u32(0, false);
}

const std::string soi = "\xFF\xD8";
const std::string jfif =
    segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
// The scan header is followed by two bytes of picture data and the end marker FF D9.
const std::string scan =
    segment(0xDA, std::string(10, '\0')) + "\x12\x34\xFF\xD9";

TEST(JpegOrientation, ReadsItWhereverItSitsBeforeTheScan) {
  struct row {
    const char* what;
    std::string bytes;
    // The expected result, 0 when no usable orientation is found.
    int orientation;
  };
  // Sizes are chosen to hit boundaries. In the 4 kB row, the Exif segment starts at 2 + 4 + 4070 =
  // 4076, its TIFF header at 4086 and its IFD at 4094, so the entry itself begins exactly at byte
  // 4096. The row claiming 65535 entries holds another tag, so a search cannot end early on a
  // match.
  const row rows[] = {
      {"no Exif", soi + jfif + scan, 0},
      {"big-endian 6 after JFIF",
       soi + jfif + segment(0xE1, exif(false, {{0x0112, 3, 1, 6}})) + scan, 6},
      {"little-endian 8 first",
       soi + segment(0xE1, exif(true, {{0x0112, 3, 1, 8}})) + scan, 8},
      {"after other tags",
       soi +
           segment(0xE1, exif(true, {{0x010F, 2, 4, 0x4142},
                                     {0x0110, 2, 4, 0x4344},
                                     {0x0112, 3, 1, 5}})) +
           scan,
       5},
      {"after an XMP APP1 and fill bytes",
       soi + segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>") + "\xFF\xFF" +
           segment(0xE1, exif(false, {{0x0112, 3, 1, 7}})) + scan,
       7},
      {"after a 30 kB colour profile",
       soi + segment(0xE2, std::string(30000, '\x11')) +
           segment(0xE1, exif(false, {{0x0112, 3, 1, 6}})) + scan,
       6},
      {"across the first 4 kB",
       soi + segment(0xE0, std::string(4070, 'j')) +
           segment(0xE1, exif(true, {{0x0112, 3, 1, 8}})) + scan,
       8},
      {"its IFD 60 kB into the segment",
       soi + jfif + segment(0xE1, exif_far(7, 60000)) + scan, 7},
      {"a 60 kB segment then a second one",
       soi + segment(0xE1, std::string("XMP\0", 4) + std::string(60000, 'x')) +
           segment(0xE1, exif_far(5, 100)) + scan,
       5},
      {"value 9 is none",
       soi + segment(0xE1, exif(false, {{0x0112, 3, 1, 9}})) + scan, 0},
      {"a LONG instead of a SHORT",
       soi + segment(0xE1, exif(false, {{0x0112, 4, 1, 6}})) + scan, 0},
      {"a count of two",
       soi + segment(0xE1, exif(false, {{0x0112, 3, 2, 6}})) + scan, 0},
      {"after the first scan",
       soi + jfif + scan + segment(0xE1, exif(false, {{0x0112, 3, 1, 6}})), 0},
      {"an IFD past the segment",
       soi + segment(0xE1, exif(false, {{0x0112, 3, 1, 6}}, 4000)) + scan, 0},
      {"an IFD inside the header",
       soi + segment(0xE1, exif(false, {{0x0112, 3, 1, 6}}, 2)) + scan, 0},
      {"65535 entries claimed, one there",
       soi + segment(0xE1, exif(false, {{0x0100, 3, 1, 6}}, 8, 65535)) + scan,
       0},
      {"a segment longer than the file",
       soi + std::string("\xFF\xE1\xFF\xF0", 4) +
           exif(false, {{0x0112, 3, 1, 6}}),
       0},
      {"not a JPEG",
       "\x89PNG\r\n\x1a\n" + segment(0xE1, exif(false, {{0x0112, 3, 1, 6}})),
       0},
      {"empty", "", 0},
  };
  const std::string dir = make_temp_dir();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir + "/photo.jpg";
    write_bytes(path, r.bytes);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch and still reaches
    // remove_tree.
    EXPECT_EQ(jpeg_orientation(path), r.orientation);
    // The line names the file, printable, and only for a photo on its side.
    EXPECT_EQ(shown_on_its_side(path, "LXQt").empty(), r.orientation < 5);
  }
  // The name holds a real tab, which the message must show as the four characters \x09, and
  // without the directory.
  write_bytes(dir + "/tab\there.jpg",
              soi + segment(0xE1, exif(false, {{0x0112, 3, 1, 6}})) + scan);
  EXPECT_EQ(shown_on_its_side(dir + "/tab\there.jpg", "LXQt"),
            "tab\\x09here.jpg is shown on its side: LXQt does not turn photos "
            "upright by their EXIF orientation; turn the picture itself to "
            "show it upright");
  remove_tree(dir);
}

}  // namespace
