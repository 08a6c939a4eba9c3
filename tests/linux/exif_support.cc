/*
 * Makes JPEGs of four coloured quadrants with a hand-built Exif segment, and tells which quadrant
 * should then show at the top left. GdkPixbuf writes the JPEG first; the segment is then spliced
 * into the saved file's bytes. The quadrants' numbering, row by row from the top left, is shared
 * by the painting and by upright_top_left's table.
 */
#include "exif_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "picture_support.h"

void make_oriented_jpeg(const std::string& path, int orientation,
                        bool little_endian) {
  constexpr int width = 64;
  constexpr int height = 48;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  for (int q = 0; q < 4; ++q) {
    // A subpixbuf shares its parent's pixels, so filling it paints the picture itself: q = 3
    // starts at 32, 24.
    GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(
        pixbuf, q % 2 * width / 2, q / 2 * height / 2, width / 2, height / 2);
    // The fill colour is 0xRRGGBBAA, hence the shift and the opaque alpha.
    gdk_pixbuf_fill(part, quadrant_colours[q] << 8 | 0xff);
    g_object_unref(part);
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "95",
                       nullptr)) {
    ADD_FAILURE() << "cannot save " << path << ": " << error->message;
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  if (orientation == 0) return;
  // TIFF data: one IFD of one SHORT entry, tag 0x0112.
  const auto u16 = [little_endian](unsigned value) {
    const char high = static_cast<char>(value >> 8);
    const char low = static_cast<char>(value & 0xff);
    return little_endian ? std::string{low, high} : std::string{high, low};
  };
  const auto u32 = [&u16, little_endian](unsigned value) {
    return little_endian ? u16(value & 0xffff) + u16(value >> 16)
                         : u16(value >> 16) + u16(value & 0xffff);
  };
  // The IFD starts at offset 8, right after the header. A SHORT sits in the first two bytes of its
  // four-byte value field in either byte order, so the zero padding follows it; the last u32(0)
  // says that no other IFD comes.
  const std::string tiff = std::string(little_endian ? "II" : "MM") + u16(42) +
                           u32(8) + u16(1) + u16(0x0112) + u16(3) + u32(1) +
                           u16(static_cast<unsigned>(orientation)) + u16(0) +
                           u32(0);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  // The length counts its own two bytes but not the marker: 6 + 26 + 2 = 34. JPEG stores it high
  // byte first, whatever order the TIFF data uses.
  const size_t length = body.size() + 2;
  const std::string segment = std::string("\xFF\xE1") +
                              static_cast<char>(length >> 8) +
                              static_cast<char>(length & 0xff) + body;
  std::string bytes = read_bytes(path);
  // After the JFIF segment GdkPixbuf writes first, as cameras place it.
  size_t at = 2;
  if (bytes.compare(2, 2, "\xFF\xE0") == 0) {
    // The segment's length counts from offset 4, so a length of 16 puts the insertion at 20.
    at = 4 + (size_t{static_cast<unsigned char>(bytes[4])} << 8 |
              static_cast<unsigned char>(bytes[5]));
  }
  bytes.insert(at, segment);
  write_bytes(path, bytes);
}

int upright_top_left(int orientation) {
  // 2 mirrors left and right, 3 turns half round, 4 mirrors top and bottom,
  // 5 transposes, 6 turns a quarter clockwise, 7 transverses, 8 a quarter
  // anticlockwise.
  constexpr int top_left[9] = {0, 0, 1, 3, 2, 0, 2, 3, 1};
  // For 6, a quarter clockwise brings the stored bottom left, 2, to the top left.
  return orientation >= 0 && orientation <= 8 ? top_left[orientation] : 0;
}

bool colours_near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((a >> shift) & 0xff) -
            static_cast<int>((b >> shift) & 0xff)) > 24) {
      return false;
    }
  }
  return true;
}
