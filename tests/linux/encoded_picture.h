#ifndef FOLDERWALL_ENCODED_PICTURE_H_
#define FOLDERWALL_ENCODED_PICTURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The pictures Debian's own encoders make: avifenc (libavif-bin), also as a
// grid of 2 x 2 cells, heif-enc (libheif-examples), cjxl (libjxl-tools) as a
// bare codestream or in its container.
enum class encoded_kind { avif, avif_grid, heic, jxl, jxl_container };

// Writes a picture of one colour (0xRRGGBB) of width x height at path with
// kind's encoder, from a PNG GdkPixbuf makes; false, with the encoder's
// words in why, when it is missing or fails. Pictures over 4 megapixels are
// made at the encoder's fastest settings.
bool make_encoded_picture(const std::string& path, encoded_kind kind, int width,
                          int height, uint32_t rgb, std::string& why);

// The encoder's name, for a test's rows.
const char* encoder_name(encoded_kind kind);

// Writes dir/loaders.cache: GdkPixbuf's own module cache (that of
// GDK_PIXBUF_MODULE_FILE when set) without the modules whose file name holds
// one of marks, for GDK_PIXBUF_MODULE_FILE of a desktop and a run; its path.
std::string loaders_cache_without(const std::string& dir,
                                  const std::vector<std::string>& marks);

// The kind's mime type, as GdkPixbuf's loaders name it.
const char* mime_type_of(encoded_kind kind);

// Whether the system's GdkPixbuf (the test's own, the desktop's) has a
// loader taking mime.
bool gdk_pixbuf_takes(const char* mime);

// Why the program skips a picture of kind where GdkPixbuf has no loader for
// it: the package that brings one, or on Debian 12 (told by its version
// file) that there is none for JPEG XL.
std::string missing_loader_words(encoded_kind kind);

// Whether a colour seen on screen is within the lossy encoders' error (8 a
// channel) of want; false for none seen.
bool near_encoded_colour(std::optional<uint32_t> seen, uint32_t want);

#endif  // FOLDERWALL_ENCODED_PICTURE_H_
