#ifndef FOLDERWALL_LINUX_PICTURE_BOUND_H_
#define FOLDERWALL_LINUX_PICTURE_BOUND_H_

#include <optional>

#include "linux/picture_file.h"
#include "linux/picture_header.h"

// The width and height a PNG, JPEG, GIF, BMP or WebP header declares, read
// plainly from the bytes that hold them (IHDR, the first frame header, the
// logical screen, the info header, VP8X/VP8/VP8L), with no judgement of the
// rest; nullopt for other files. gdk-pixbuf 2.44's glycin loaders tell the
// size only once they have decoded the whole picture in a process of their
// own, so a picture is handed to them only once this says its size.
std::optional<picture_size> header_declared_size(const picture_file& file);

#endif  // FOLDERWALL_LINUX_PICTURE_BOUND_H_
