#ifndef FOLDERWALL_LINUX_SUPPORT_UNICODE_H_
#define FOLDERWALL_LINUX_SUPPORT_UNICODE_H_

#include <cstddef>
#include <cstdint>

// The length of the well-formed UTF-8 sequence of 1 to 4 bytes at text (no
// overlong forms, no surrogates, nothing above U+10FFFF, no more than size
// bytes) with its code point in code; 0 when there is none. Inline: the
// order decodes every character of every name.
inline int decode_utf8(const unsigned char* text, size_t size, uint32_t& code) {
  if (size == 0) return 0;
  const unsigned char lead = text[0];
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  int length = 0;
  uint32_t min = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1f, min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0f, min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (size < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((text[i] & 0xc0) != 0x80) return 0;
    code = code << 6 | (text[i] & 0x3f);
  }
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    return 0;
  }
  return length;
}

// The simple upper-case mapping of a BMP code point (UnicodeData.txt's
// field 12), or the code point itself when it has none or leaves the BMP.
uint32_t simple_upper_case(uint32_t code);

// True for a format character (general category Cf): bidirectional
// controls, zero-width marks, tags.
bool is_format_character(uint32_t code);

#endif  // FOLDERWALL_LINUX_SUPPORT_UNICODE_H_
