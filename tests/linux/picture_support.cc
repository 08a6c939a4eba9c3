/*
 * Makes, damages and reads back picture files for the tests, and works out the order in which
 * Windows would list a folder. Pictures come from GdkPixbuf's savers or, for GIF and TIFF noise,
 * are put together byte by byte, and reach the disk through write_bytes. The functions that damage
 * a file read it whole and write it again. Trouble in writing is recorded as a test failure that
 * does not stop the caller, while picture_centre hands its error back. The noise makers share one
 * generator, so the bytes of a noise picture depend on the calls made before it in the process.
 */
#include "picture_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/test_support.h"

void make_picture(const std::string& path, uint32_t rgb, int width, int height,
                  const char* type) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // The fill colour is 0xRRGGBBAA, so 0x336699 becomes 0x336699ff; the alpha byte has no effect on
  // a pixbuf without an alpha channel.
  gdk_pixbuf_fill(pixbuf, rgb << 8 | 0xff);
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr)) {
    ADD_FAILURE() << "cannot save " << path << ": " << error->message;
    g_error_free(error);
  }
  g_object_unref(pixbuf);
}

std::string be32_bytes(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

uint32_t png_crc(const std::string& bytes) {
  uint32_t crc = 0xffffffff;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

std::string png_chunk(const std::string& type, const std::string& data) {
  // The CRC covers type and data but not the length, and a chunk without data still takes 12
  // bytes.
  return be32_bytes(static_cast<uint32_t>(data.size())) + type + data +
         be32_bytes(png_crc(type + data));
}

std::string zlib_compress(const std::string& bytes) {
  GZlibCompressor* compressor =
      g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  std::string out;
  std::vector<char> buffer(1 << 16);
  size_t done = 0;
  // Each round offers the input not yet consumed and drains at most 64 KiB of output. INPUT_AT_END
  // is passed from the first round, since no more input will come; without it the converter would
  // never report FINISHED. After an error the caller gets what was made so far.
  for (;;) {
    gsize read = 0;
    gsize written = 0;
    GError* error = nullptr;
    const GConverterResult result =
        g_converter_convert(G_CONVERTER(compressor), bytes.data() + done,
                            bytes.size() - done, buffer.data(), buffer.size(),
                            G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    if (result == G_CONVERTER_ERROR) {
      ADD_FAILURE() << "zlib: " << error->message;
      g_error_free(error);
      break;
    }
    done += read;
    out.append(buffer.data(), written);
    if (result == G_CONVERTER_FINISHED) break;
  }
  g_object_unref(compressor);
  return out;
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A file that cannot be opened gives an empty string and no test failure, just as an empty file
// does.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void make_broken_picture(const std::string& path, broken_picture kind) {
  switch (kind) {
    case broken_picture::text:
      write_bytes(path, "just some notes\n");
      break;
    case broken_picture::empty:
      write_bytes(path, "");
      break;
    case broken_picture::cut_in_header: {
      // The 20 bytes kept are 8 of signature, 4 of chunk length, 4 of chunk type and 4 of width,
      // so the height is missing.
      make_picture(path, 0x336699);
      // Signature and part of IHDR: no size to read.
      write_bytes(path, read_bytes(path).substr(0, 20));
      break;
    }
  }
}

namespace {

// Never seeded again, so a run that makes the same calls in the same order gets the same noise.
uint32_t noise_state = 12345;
unsigned char noise_byte() {
  noise_state = noise_state * 1103515245u + 12345u;
  // The top byte is used because the low bits of such a generator repeat after short periods.
  return static_cast<unsigned char>(noise_state >> 24);
}

void put_le16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8 & 0xff);
}

void put_le32(std::string& out, uint32_t value) {
  put_le16(out, value & 0xffff);
  put_le16(out, value >> 16);
}

// A GIF of 8-bit grey noise. Its LZW data holds only literal codes, 9 bits
// each, with a clear code before the table would grow to 10 bits.
std::string noise_gif(int width, int height) {
  std::string gif = "GIF89a";
  put_le16(gif, width);
  put_le16(gif, height);
  // The explicit length keeps the two zero bytes, at which a plain literal would end.
  gif += std::string("\xF7\x00\x00", 3);  // a 256-colour table follows
  // Entry i is the grey (i, i, i), so a noise byte is both the colour index and the grey level.
  for (int i = 0; i < 256; ++i) gif += std::string(3, static_cast<char>(i));
  gif += '\x2C';
  put_le16(gif, 0);
  put_le16(gif, 0);
  put_le16(gif, width);
  put_le16(gif, height);
  gif += '\x00';
  gif += '\x08';  // minimum code size
  std::string data;
  uint32_t bits = 0;
  int bit_count = 0;
  // Packs codes from the low bit up. At most 7 bits wait between calls, so bits never holds more
  // than 16. The first code, 256, gives the byte 0x00 and leaves a single 1 bit, above which the
  // next code is placed.
  const auto emit = [&](unsigned code) {
    bits |= code << bit_count;
    bit_count += 9;
    while (bit_count >= 8) {
      data += static_cast<char>(bits & 0xff);
      bits >>= 8;
      bit_count -= 8;
    }
  };
  for (int i = 0; i < width * height; ++i) {
    // A decoder adds a table entry for each code after the first that follows a clear. 250
    // literals add 249 entries, 258 to 506, which stays below 512, where codes would widen.
    if (i % 250 == 0) emit(256);
    emit(noise_byte());
  }
  // 257 ends the stream; the bits left over go out in a last byte padded with zeros.
  emit(257);
  if (bit_count > 0) data += static_cast<char>(bits & 0xff);
  // A block's length is one byte, so 600 bytes of data become blocks of 255, 255 and 90. The zero
  // length written after the loop ends the list.
  for (size_t at = 0; at < data.size(); at += 255) {
    const std::string block = data.substr(at, 255);
    gif += static_cast<char>(block.size());
    gif += block;
  }
  gif += '\x00';
  gif += '\x3B';
  return gif;
}

// An uncompressed 8-bit grey TIFF, little-endian: header, directory, then
// one strip of noise.
std::string noise_tiff(int width, int height) {
  struct entry {
    uint16_t tag, type;
    uint32_t value;
  };
  // Header, entry count, nine entries of 12 bytes and the offset of the next directory: 122 bytes.
  // Another entry means changing the 9 here and the count written below.
  const uint32_t pixels_at = 8 + 2 + 9 * 12 + 4;
  const uint32_t pixel_bytes = static_cast<uint32_t>(width) * height;
  // TIFF wants the tags in ascending order. Type 3 is a 16-bit value, which in little-endian sits
  // in the first bytes of the 4-byte field, so put_le32 serves both types.
  const entry entries[] = {{256, 4, static_cast<uint32_t>(width)},
                           {257, 4, static_cast<uint32_t>(height)},
                           {258, 3, 8},
                           {259, 3, 1},
                           {262, 3, 1},
                           {273, 4, pixels_at},
                           {277, 3, 1},
                           {278, 4, static_cast<uint32_t>(height)},
                           {279, 4, pixel_bytes}};
  std::string tiff = "II*";
  tiff += '\0';
  put_le32(tiff, 8);
  put_le16(tiff, 9);
  for (const entry& e : entries) {
    put_le16(tiff, e.tag);
    put_le16(tiff, e.type);
    put_le32(tiff, 1);
    put_le32(tiff, e.value);
  }
  put_le32(tiff, 0);
  for (uint32_t i = 0; i < pixel_bytes; ++i) {
    tiff += static_cast<char>(noise_byte());
  }
  return tiff;
}

}  // namespace

bool pixbuf_uses_glycin() {
  // Worked out at the first call and kept for the life of the process.
  static const bool glycin = [] {
    bool found = false;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f != nullptr; f = f->next) {
      gchar* name =
          gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
      found = found || std::string(name) == "qoi" || std::string(name) == "dds";
      g_free(name);
    }
    // The list belongs to the caller but its formats do not, so only the list is freed.
    g_slist_free(formats);
    return found;
  }();
  return glycin;
}

void make_noise_picture(const std::string& path, const char* type, int width,
                        int height) {
  const std::string kind = type;
  if (kind == "gif") return write_bytes(path, noise_gif(width, height));
  if (kind == "tiff") return write_bytes(path, noise_tiff(width, height));
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    // A row may be longer than its 3 * width bytes of pixels, so rows are found by stride and the
    // padding is left alone.
    for (int x = 0; x < 3 * width; ++x) pixels[y * stride + x] = noise_byte();
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr)) {
    ADD_FAILURE() << "cannot save " << path << ": " << error->message;
    g_error_free(error);
  }
  g_object_unref(pixbuf);
}

void cut_file(const std::string& path, long long bytes) {
  const std::string whole = read_bytes(path);
  // With 1000 bytes in the file, -100 keeps 900 and 100 keeps 100.
  const long long keep =
      bytes < 0 ? static_cast<long long>(whole.size()) + bytes : bytes;
  // Keeping the full size is refused too, as nothing would be cut. After this failure the file is
  // written back whole: a negative keep turns into a huge count, which substr limits to the size.
  if (keep < 0 || keep >= static_cast<long long>(whole.size())) {
    ADD_FAILURE() << path << " has only " << whole.size() << " bytes";
  }
  write_bytes(path, whole.substr(0, static_cast<size_t>(keep)));
}

void append_zeros(const std::string& path, size_t extra) {
  write_bytes(path, read_bytes(path) + std::string(extra, '\0'));
}

std::optional<uint32_t> picture_centre(const std::string& path,
                                       std::string* why) {
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (picture == nullptr) {
    if (why != nullptr) *why = error->message;
    g_error_free(error);
    return std::nullopt;
  }
  const int x = gdk_pixbuf_get_width(picture) / 2;
  const int y = gdk_pixbuf_get_height(picture) / 2;
  // A 16 x 16 picture is read at (8, 8). The channel count is 3 or 4, and an alpha byte is
  // ignored.
  const guchar* pixel = gdk_pixbuf_read_pixels(picture) +
                        y * gdk_pixbuf_get_rowstride(picture) +
                        x * gdk_pixbuf_get_n_channels(picture);
  const uint32_t rgb =
      uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]};
  g_object_unref(picture);
  return rgb;
}

namespace {

// name as UTF-16 with every unit of the BMP in upper case; false when it is
// not valid UTF-8.
bool upper_utf16(const std::string& name, std::u16string& units) {
  // A fixed locale, so the order does not change with the environment's; it is made once and kept.
  static const locale_t utf8 =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  glong length = 0;
  gunichar2* text = g_utf8_to_utf16(
      name.data(), static_cast<glong>(name.size()), nullptr, &length, nullptr);
  if (text == nullptr) return false;
  units.clear();
  for (glong i = 0; i < length; ++i) {
    const wint_t unit = text[i];
    // Half of a surrogate pair is no character by itself, so it keeps its value.
    const bool surrogate = unit >= 0xd800 && unit <= 0xdfff;
    const wint_t upper = surrogate ? unit : towupper_l(unit, utf8);
    units.push_back(static_cast<char16_t>(upper <= 0xffff ? upper : unit));
  }
  g_free(text);
  return true;
}

}  // namespace

bool windows_lists_before(const std::string& a, const std::string& b) {
  std::u16string ua, ub;
  const bool valid_a = upper_utf16(a, ua);
  const bool valid_b = upper_utf16(b, ub);
  // Exactly one name is valid UTF-8, and that one goes first.
  if (valid_a != valid_b) return valid_a;
  if (valid_a && ua != ub) {
    return std::lexicographical_compare(
        ua.begin(), ua.end(), ub.begin(), ub.end(),
        [](char16_t x, char16_t y) { return uint16_t{x} < uint16_t{y}; });
  }
  // Reached by names that differ only in case and by two invalid ones. Comparing bytes puts
  // "A.png" before "a.png", so different names never tie and the sort has one result.
  return a < b;
}

std::vector<std::string> windows_listing(const std::string& folder) {
  std::vector<std::string> names = list_dir(folder);
  std::sort(names.begin(), names.end(), windows_lists_before);
  return names;
}

std::string last_listed(const std::string& folder,
                        const std::set<std::string>& candidates) {
  std::string last;
  for (const std::string& name : windows_listing(folder)) {
    // Names come in ascending order, so a later match replaces an earlier one. The match is exact,
    // case included.
    if (candidates.count(name) != 0) last = name;
  }
  return last;
}
