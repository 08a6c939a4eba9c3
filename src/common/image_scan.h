#ifndef FOLDERWALL_COMMON_IMAGE_SCAN_H_
#define FOLDERWALL_COMMON_IMAGE_SCAN_H_

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/native_string.h"

// The accepted extensions: all in lower case, then the same in upper case.
// Matched exactly; mixed case (".Jpg") is deliberately not a picture. Linux
// also takes AVIF, HEIC/HEIF and JPEG XL, which its desktops show once their
// decoders are installed; SVG stays out on both, since a folder's SVGs are
// more often icons and logos than wallpapers.
#ifdef _WIN32
constexpr size_t image_extension_count = 14;
#else
constexpr size_t image_extension_count = 22;
#endif
extern const native_string_view image_extensions[image_extension_count];

// Splits a name into (stem, extension) at its last dot. The extension is
// empty or starts with "."; dots that only lead the name never start one.
std::pair<native_string_view, native_string_view> split_extension(
    native_string_view name);

// True when the extension of `name` is one of image_extensions.
bool has_image_extension(native_string_view name);

// Names a scan keeps of the files it passed over for their names, so that a
// run finding no picture can say which: the first few only, so that memory
// still grows with the pictures found and not with the folder.
constexpr size_t max_left_out_names = 5;
struct left_out_files {
  std::vector<native_string> names;  // in listing order
  bool more = false;                 // others were passed over too
};

// Names of the regular files (links followed) directly in current_dir whose
// extension is accepted, in the order the system enumerates them. Empty
// optional when the folder cannot be enumerated. Where left_out is given,
// the POSIX scan also notes the other regular files there; the Windows
// program says nothing, so its scan notes none.
std::optional<std::vector<native_string>> collect_image_files(
    const native_string& current_dir, left_out_files* left_out = nullptr);

#endif  // FOLDERWALL_COMMON_IMAGE_SCAN_H_
