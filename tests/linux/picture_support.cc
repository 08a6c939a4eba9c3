#include "picture_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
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
  gdk_pixbuf_fill(pixbuf, rgb << 8 | 0xff);
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr)) {
    ADD_FAILURE() << "cannot save " << path << ": " << error->message;
    g_error_free(error);
  }
  g_object_unref(pixbuf);
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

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
      make_picture(path, 0x336699);
      // Signature and part of IHDR: no size to read.
      write_bytes(path, read_bytes(path).substr(0, 20));
      break;
    }
  }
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
  static const locale_t utf8 =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  glong length = 0;
  gunichar2* text = g_utf8_to_utf16(
      name.data(), static_cast<glong>(name.size()), nullptr, &length, nullptr);
  if (text == nullptr) return false;
  units.clear();
  for (glong i = 0; i < length; ++i) {
    const wint_t unit = text[i];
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
  if (valid_a != valid_b) return valid_a;
  if (valid_a && ua != ub) {
    return std::lexicographical_compare(
        ua.begin(), ua.end(), ub.begin(), ub.end(),
        [](char16_t x, char16_t y) { return uint16_t{x} < uint16_t{y}; });
  }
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
    if (candidates.count(name) != 0) last = name;
  }
  return last;
}
