#ifndef FOLDERWALL_LINUX_SUPPORT_JPEG_ORIENTATION_H_
#define FOLDERWALL_LINUX_SUPPORT_JPEG_ORIENTATION_H_

#include <string>

// The EXIF orientation (1 to 8) of the JPEG at path, from the first Exif
// APP1 segment before its first scan; 0 when it is no JPEG, has none, or
// the value is not one of those.
int jpeg_orientation(const std::string& path);

// For a desktop that draws a JPEG as stored, without turning it by its EXIF
// orientation: when the picture at path lies on its side that way
// (orientation 5 to 8), the line saying so, naming desktop; else empty.
std::string shown_on_its_side(const std::string& path, const char* desktop);

#endif  // FOLDERWALL_LINUX_SUPPORT_JPEG_ORIENTATION_H_
