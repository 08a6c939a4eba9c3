#include "linux/picture_order.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

// Appends one UTF-16 code unit, big-endian: the keys then compare with
// memcmp, unit by unit.
void push_unit(std::string& key, uint32_t unit) {
  key.push_back(static_cast<char>(unit >> 8));
  key.push_back(static_cast<char>(unit & 0xff));
}

// The name as NTFS compares it: UTF-16 code units in upper case.
std::string windows_key(std::string_view name) {
  std::string key;
  key.reserve(2 * name.size());
  const auto* byte = reinterpret_cast<const unsigned char*>(name.data());
  const auto* end = byte + name.size();
  while (byte < end) {
    const unsigned char lead = *byte;
    if (lead < 0x80) {
      push_unit(key, lead >= 'a' && lead <= 'z' ? lead - 'a' + 'A' : lead);
      ++byte;
      continue;
    }
    // A well-formed sequence of 2 to 4 bytes (no overlong forms, no
    // surrogates, nothing above U+10FFFF), else one stray byte.
    int length = 0;
    uint32_t code = 0;
    uint32_t min = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2, code = lead & 0x1f, min = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3, code = lead & 0x0f, min = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4, code = lead & 0x07, min = 0x10000;
    }
    bool valid = length != 0 && end - byte >= length;
    for (int i = 1; valid && i < length; ++i) {
      valid = (byte[i] & 0xc0) == 0x80;
      code = code << 6 | (byte[i] & 0x3f);
    }
    valid = valid && code >= min && code <= 0x10ffff &&
            (code < 0xd800 || code > 0xdfff);
    if (!valid) {
      push_unit(key, 0xdc00 + lead);
      ++byte;
    } else if (code < 0x10000) {
      const gunichar upper = g_unichar_toupper(code);
      // A simple mapping that leaves the BMP cannot be one code unit.
      push_unit(key, upper < 0x10000 ? upper : code);
      byte += length;
    } else {
      // Outside the BMP: a surrogate pair, which NTFS never maps.
      code -= 0x10000;
      push_unit(key, 0xd800 + (code >> 10));
      push_unit(key, 0xdc00 + (code & 0x3ff));
      byte += length;
    }
  }
  return key;
}

}  // namespace

bool comes_before_in_windows_order(std::string_view a, std::string_view b) {
  const int by_key = windows_key(a).compare(windows_key(b));
  return by_key != 0 ? by_key < 0 : a < b;
}

void sort_in_windows_order(std::vector<std::string>& names) {
  // Each key made once, not once per comparison.
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(windows_key(name));
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int by_key = keys[a].compare(keys[b]);
    return by_key != 0 ? by_key < 0 : names[a] < names[b];
  });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const size_t i : order) sorted.push_back(std::move(names[i]));
  names = std::move(sorted);
}
