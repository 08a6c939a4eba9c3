#ifndef FOLDERWALL_ENCODED_PICTURE_H_
#define FOLDERWALL_ENCODED_PICTURE_H_

#include <cstdint>
#include <string>
#include <vector>

// The pictures Debian's own encoders make: avifenc (libavif-bin), heif-enc
// (libheif-examples), cjxl (libjxl-tools) as a bare codestream or in its
// container.
enum class encoded_kind { avif, heic, jxl, jxl_container };

// Writes a picture of one colour (0xRRGGBB) of width x height at path with
// kind's encoder, from a PNG GdkPixbuf makes; false, with the encoder's
// words in why, when it is missing or fails.
bool make_encoded_picture(const std::string& path, encoded_kind kind, int width,
                          int height, uint32_t rgb, std::string& why);

// The encoder's name, for a test's rows.
const char* encoder_name(encoded_kind kind);

// Writes dir/loaders.cache: GdkPixbuf's own module cache (that of
// GDK_PIXBUF_MODULE_FILE when set) without the modules whose file name holds
// one of marks, for GDK_PIXBUF_MODULE_FILE of a desktop and a run; its path.
std::string loaders_cache_without(const std::string& dir,
                                  const std::vector<std::string>& marks);

#endif  // FOLDERWALL_ENCODED_PICTURE_H_
