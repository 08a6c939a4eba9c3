/*
 * Makes the picture files that tests feed to the program, both real and broken, and reads back
 * what was shown or listed. Pictures go through GdkPixbuf in both directions, while broken ones
 * are written as raw bytes. Failures to write are recorded as test failures without stopping the
 * test.
 */
#include "picture_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "common/test_support.h"

void make_picture(const std::string& path, uint32_t rgb, int width, int height,
                  const char* type) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // The fill colour is 0xRRGGBBAA, so the shift makes room for an opaque alpha byte: 0x336699
  // becomes 0x336699ff.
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
      // A whole PNG is made first and then overwritten with its own first 20 bytes: 8 of
      // signature, 8 of chunk length and type, and 4 of width. The height is therefore missing.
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
  // Rows may be padded, so the row offset uses the rowstride rather than width times channels.
  // Stepping by the channel count handles pictures with or without alpha; only the first three
  // bytes are used.
  const guchar* pixel = gdk_pixbuf_read_pixels(picture) +
                        y * gdk_pixbuf_get_rowstride(picture) +
                        x * gdk_pixbuf_get_n_channels(picture);
  const uint32_t rgb =
      uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]};
  g_object_unref(picture);
  return rgb;
}

std::string last_listed(const std::string& folder,
                        const std::set<std::string>& candidates) {
  std::string last;
  for (const std::string& name : list_dir(folder)) {
    // Later matches overwrite earlier ones, and names outside candidates leave the result alone.
    if (candidates.count(name) != 0) last = name;
  }
  return last;
}
