#include "common/image_scan.h"

#include <array>
#include <cstdint>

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

namespace {

// An extension's letters after the dot, 3 or 4 of them, packed one byte each
// in lower case; 0 when one is not ASCII. Letters are their own lower case
// with 0x20 set, and nothing else that is ASCII becomes a letter with it.
constexpr uint32_t folded_key(const native_char* letters, size_t count) {
  uint32_t key = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto unit = static_cast<uint32_t>(letters[i]);
    if (unit >= 0x80) return 0;
    key = key << 8 | unit | 0x20;
  }
  return key;
}

// The same bytes, as they are.
constexpr uint32_t exact_key(const native_char* letters, size_t count) {
  uint32_t key = 0;
  for (size_t i = 0; i < count; ++i) {
    key = key << 8 | static_cast<uint32_t>(letters[i]);
  }
  return key;
}

constexpr size_t count_of_length(size_t length) {
  size_t count = 0;
  for (size_t i = 0; i < image_extension_count / 2; ++i) {
    count += image_extensions[i].size() == length;
  }
  return count;
}

// The lower-case half of the table, folded, for extensions of letters
// letters (the dot not counted).
template <size_t letters>
constexpr auto keys_of_length() {
  std::array<uint32_t, count_of_length(letters + 1)> keys{};
  size_t n = 0;
  for (size_t i = 0; i < image_extension_count / 2; ++i) {
    if (image_extensions[i].size() == letters + 1) {
      keys[n++] = folded_key(image_extensions[i].data() + 1, letters);
    }
  }
  return keys;
}

constexpr auto three_letter_keys = keys_of_length<3>();
constexpr auto four_letter_keys = keys_of_length<4>();
static_assert(three_letter_keys.size() + four_letter_keys.size() ==
                  image_extension_count / 2,
              "every extension has 3 or 4 letters");

template <size_t count>
bool is_one_of(uint32_t key, const std::array<uint32_t, count>& keys) {
  for (const uint32_t k : keys) {
    if (key == k) return true;
  }
  return false;
}

}  // namespace

bool has_image_extension(native_string_view name) {
  // Same answer as matching split_extension(name).second against the table,
  // without splitting every name: an accepted extension is a dot and 3 or 4
  // letters, all in lower or all in upper case, holds no second dot, and so
  // is the whole extension whenever something other than dots comes before
  // it. Packed in one word each, the letters are compared with the table at
  // once.
  const size_t size = name.size();
  size_t letters = 0;
  if (size >= 5 && name[size - 4] == NATIVE_TEXT('.')) {
    letters = 3;
  } else if (size >= 6 && name[size - 5] == NATIVE_TEXT('.')) {
    letters = 4;
  } else {
    return false;
  }
  const native_char* ext = name.data() + size - letters;
  const uint32_t key = folded_key(ext, letters);
  if (!(letters == 3 ? is_one_of(key, three_letter_keys)
                     : is_one_of(key, four_letter_keys))) {
    return false;
  }
  // All in lower case, or all in upper case (0x20 cleared from every byte).
  const uint32_t exact = exact_key(ext, letters);
  if (exact != key && exact != (key & ~uint32_t{0x20202020})) return false;
  return name[0] != NATIVE_TEXT('.') ||
         name.find_first_not_of(NATIVE_TEXT('.')) < size - letters - 1;
}
