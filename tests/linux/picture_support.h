#ifndef FOLDERWALL_PICTURE_SUPPORT_H_
#define FOLDERWALL_PICTURE_SUPPORT_H_

#include <cstdint>
#include <string>

// Writes a real picture of one colour (0xRRGGBB) that GdkPixbuf reads back;
// type is a GdkPixbuf saver: "png", "jpeg", "bmp", "tiff".
void make_picture(const std::string& path, uint32_t rgb, int width = 16,
                  int height = 16, const char* type = "png");

// Writes bytes as the whole content of path.
void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

// The kinds of file that are named like a picture but cannot be shown.
enum class broken_picture { text, empty, cut_in_header };
void make_broken_picture(const std::string& path, broken_picture kind);

#endif  // FOLDERWALL_PICTURE_SUPPORT_H_
