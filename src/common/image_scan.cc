#include "common/image_scan.h"

// Constant-initialised: no work at start-up.
constexpr native_string_view image_extensions[image_extension_count] = {
    NATIVE_TEXT(".jpg"),  NATIVE_TEXT(".jpeg"), NATIVE_TEXT(".png"),
    NATIVE_TEXT(".gif"),  NATIVE_TEXT(".bmp"),  NATIVE_TEXT(".tiff"),
    NATIVE_TEXT(".webp"),
#ifndef _WIN32
    NATIVE_TEXT(".avif"), NATIVE_TEXT(".heic"), NATIVE_TEXT(".heif"),
    NATIVE_TEXT(".jxl"),
#endif
    NATIVE_TEXT(".JPG"),  NATIVE_TEXT(".JPEG"), NATIVE_TEXT(".PNG"),
    NATIVE_TEXT(".GIF"),  NATIVE_TEXT(".BMP"),  NATIVE_TEXT(".TIFF"),
    NATIVE_TEXT(".WEBP"),
#ifndef _WIN32
    NATIVE_TEXT(".AVIF"), NATIVE_TEXT(".HEIC"), NATIVE_TEXT(".HEIF"),
    NATIVE_TEXT(".JXL"),
#endif
};

std::pair<native_string_view, native_string_view> split_extension(
    native_string_view name) {
  const size_t dot = name.rfind(NATIVE_TEXT('.'));
  // No dot, or nothing but dots before the last one (".png", "..png").
  if (dot == native_string_view::npos ||
      name.find_first_not_of(NATIVE_TEXT('.')) >= dot) {
    return {name, native_string_view()};
  }
  return {name.substr(0, dot), name.substr(dot)};
}

bool has_image_extension(native_string_view name) {
  // Same answer as matching split_extension(name).second against the table,
  // without splitting every name: an accepted extension is one of the last
  // two lengths of the name, holds no second dot, and so is the whole
  // extension whenever something other than dots comes before it.
  for (const native_string_view ext : image_extensions) {
    if (name.size() > ext.size() &&
        name[name.size() - ext.size()] == NATIVE_TEXT('.') &&
        name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      return name.find_first_not_of(NATIVE_TEXT('.')) <
             name.size() - ext.size();
    }
  }
  return false;
}
