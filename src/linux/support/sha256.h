#ifndef FOLDERWALL_LINUX_SUPPORT_SHA256_H_
#define FOLDERWALL_LINUX_SUPPORT_SHA256_H_

#include <string>
#include <string_view>

// data's SHA-256 as 64 lowercase hex digits (FIPS 180-4), as GLib's
// g_compute_checksum_for_data writes it: the state files are named by it.
std::string sha256_hex(std::string_view data);

#endif  // FOLDERWALL_LINUX_SUPPORT_SHA256_H_
