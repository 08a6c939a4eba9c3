#ifndef FOLDERWALL_LINUX_SUPPORT_BYTES_H_
#define FOLDERWALL_LINUX_SUPPORT_BYTES_H_

#include <cstdint>

// Integers as picture files store them, read from bytes of any alignment.
inline uint32_t be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
         p[3];
}
inline uint32_t le32(const unsigned char* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 |
         p[0];
}
inline uint16_t le16(const unsigned char* p) {
  return uint16_t(p[1] << 8 | p[0]);
}

#endif  // FOLDERWALL_LINUX_SUPPORT_BYTES_H_
