#include "linux/picture_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "linux/support/unicode.h"

namespace {

// Writes one UTF-16 code unit at key, big-endian, and moves past it: the
// keys then compare with memcmp, unit by unit.
void push_unit(char*& key, uint32_t unit) {
  *key++ = static_cast<char>(unit >> 8);
  *key++ = static_cast<char>(unit & 0xff);
}

// Writes the name as NTFS compares it, UTF-16 code units in upper case, at
// key (room for 2 bytes a byte of the name: no sequence gives more units
// than it has bytes) and returns the end of what it wrote.
char* write_windows_key(std::string_view name, char* key) {
  const auto* byte = reinterpret_cast<const unsigned char*>(name.data());
  const auto* end = byte + name.size();
  while (byte < end) {
    const unsigned char lead = *byte;
    if (lead < 0x80) {
      push_unit(key, lead >= 'a' && lead <= 'z' ? lead - 'a' + 'A' : lead);
      ++byte;
      continue;
    }
    uint32_t code = 0;
    const int length = decode_utf8(byte, static_cast<size_t>(end - byte), code);
    if (length == 0) {
      // Not UTF-8: one stray byte, as a lone surrogate.
      push_unit(key, 0xdc00 + lead);
      ++byte;
    } else if (code < 0x10000) {
      push_unit(key, simple_upper_case(code));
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

// The name's key, for comparing two names alone.
std::string windows_key(std::string_view name) {
  std::string key(2 * name.size(), '\0');
  key.resize(
      static_cast<size_t>(write_windows_key(name, key.data()) - key.data()));
  return key;
}

}  // namespace

bool comes_before_in_windows_order(std::string_view a, std::string_view b) {
  const int by_key = windows_key(a).compare(windows_key(b));
  return by_key != 0 ? by_key < 0 : a < b;
}

std::vector<size_t> windows_order(const std::vector<std::string>& names) {
  // Every key made once, all in one buffer.
  size_t room = 0;
  for (const std::string& name : names) room += 2 * name.size();
  std::string keys(room, '\0');
  std::vector<size_t> starts(names.size() + 1);
  char* end = keys.data();
  for (size_t i = 0; i < names.size(); ++i) {
    starts[i] = static_cast<size_t>(end - keys.data());
    end = write_windows_key(names[i], end);
  }
  starts[names.size()] = static_cast<size_t>(end - keys.data());
  const auto key = [&](size_t i) {
    return std::string_view(keys.data() + starts[i], starts[i + 1] - starts[i]);
  };
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int by_key = key(a).compare(key(b));
    return by_key != 0 ? by_key < 0 : names[a] < names[b];
  });
  return order;
}

void sort_in_windows_order(std::vector<std::string>& names) {
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const size_t i : windows_order(names)) {
    sorted.push_back(std::move(names[i]));
  }
  names = std::move(sorted);
}
