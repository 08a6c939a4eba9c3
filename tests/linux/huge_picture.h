#ifndef FOLDERWALL_HUGE_PICTURE_H_
#define FOLDERWALL_HUGE_PICTURE_H_

#include <string>

// Writes a PNG whose header declares width x height (8-bit RGB) followed by
// about 15 kB of compressed black rows: the small file that makes GdkPixbuf
// allocate the whole declared size before it finds the data cut short.
void make_png_declaring(const std::string& path, int width, int height);

// Writes a real baseline JPEG (16 x 16) whose frame header is changed to
// declare width x height; the header check reads only that.
void make_jpeg_declaring(const std::string& path, int width, int height);

#endif  // FOLDERWALL_HUGE_PICTURE_H_
