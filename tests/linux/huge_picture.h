#ifndef FOLDERWALL_HUGE_PICTURE_H_
#define FOLDERWALL_HUGE_PICTURE_H_

#include <string>

// Writes a PNG whose header declares width x height (one-bit grey) followed
// by its black rows, compressed: every row when they come to 16 MB at most
// (a whole picture), else the first 16 MB, the small file that makes
// GdkPixbuf allocate the whole declared size before it finds the data cut
// short.
void make_png_declaring(const std::string& path, int width, int height);

// Changes the frame header (marker frame: 0xC0 baseline, 0xC2 progressive)
// of the JPEG at path to declare width x height.
void declare_jpeg_size(const std::string& path, unsigned frame, int width,
                       int height);

// Writes a real baseline JPEG (16 x 16) whose frame header is changed to
// declare width x height; the header check reads only that.
void make_jpeg_declaring(const std::string& path, int width, int height);

#endif  // FOLDERWALL_HUGE_PICTURE_H_
