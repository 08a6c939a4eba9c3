#ifndef FOLDERWALL_LINUX_PICTURE_HEADER_H_
#define FOLDERWALL_LINUX_PICTURE_HEADER_H_

#include <optional>

#include "linux/picture_file.h"

// The width and height a picture's header declares.
struct picture_size {
  int width;
  int height;
};

// The size a PNG declares, read without GdkPixbuf, when everything before
// its image data is plainly well formed: a valid header, only chunks of the
// standard's (a palette where one is needed), each with its checksum right
// and within libpng's limits. GdkPixbuf's loader certainly reads such a
// header without an error; nullopt for any other file, which it then judges.
std::optional<picture_size> plain_png_size(const picture_file& file);

// The same for a JPEG: only the markers libjpeg reads before the first scan
// of a baseline, extended or progressive picture of one or three components,
// each well formed and whole within the file.
std::optional<picture_size> plain_jpeg_size(const picture_file& file);

#endif  // FOLDERWALL_LINUX_PICTURE_HEADER_H_
