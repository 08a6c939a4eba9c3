/*
 * Decides from a file's name alone whether it counts as a picture: the name is split at its last
 * dot, and the part from that dot on is looked up, case and all, in a fixed table.
 */
#include "image_scan.h"

#include <algorithm>
#include <iterator>

// Constant-initialised: no work at start-up.
constexpr native_string_view image_extensions[14] = {
    NATIVE_TEXT(".jpg"),  NATIVE_TEXT(".jpeg"), NATIVE_TEXT(".png"),
    NATIVE_TEXT(".gif"),  NATIVE_TEXT(".bmp"),  NATIVE_TEXT(".tiff"),
    NATIVE_TEXT(".webp"), NATIVE_TEXT(".JPG"),  NATIVE_TEXT(".JPEG"),
    NATIVE_TEXT(".PNG"),  NATIVE_TEXT(".GIF"),  NATIVE_TEXT(".BMP"),
    NATIVE_TEXT(".TIFF"), NATIVE_TEXT(".WEBP"),
};

std::pair<native_string_view, native_string_view> split_extension(
    native_string_view name) {
  const size_t dot = name.rfind(NATIVE_TEXT('.'));
  // No dot, or nothing but dots before the last one (".png", "..png").
  if (dot == native_string_view::npos ||
      name.find_first_not_of(NATIVE_TEXT('.')) >= dot) {
    return {name, native_string_view()};
  }
  // The dot stays with the extension, as the table expects: "a.b.png" gives "a.b" and ".png".
  return {name.substr(0, dot), name.substr(dot)};
}

bool has_image_extension(native_string_view name) {
  // An empty extension equals no table entry, so names without one fail here.
  const native_string_view ext = split_extension(name).second;
  return std::find(std::begin(image_extensions), std::end(image_extensions),
                   ext) != std::end(image_extensions);
}
