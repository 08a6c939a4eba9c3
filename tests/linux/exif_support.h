#ifndef FOLDERWALL_EXIF_SUPPORT_H_
#define FOLDERWALL_EXIF_SUPPORT_H_

// Photos whose EXIF orientation says how to turn them, for the tests of the
// desktops that turn them upright and of those that draw them as stored.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

// The colours of a test photo's quadrants as stored: top left, top right,
// bottom left, bottom right.
constexpr uint32_t quadrant_colours[4] = {0xff0000, 0x00ff00, 0x0000ff,
                                          0xffffff};

// Writes a 64 x 48 JPEG of the four quadrant_colours with an Exif segment
// giving orientation (1 to 8), or none when orientation is 0; its numbers
// big-endian ("MM", as Nikon writes them) or little-endian ("II", Canon).
void make_oriented_jpeg(const std::string& path, int orientation,
                        bool little_endian = false);

// The stored quadrant (0 to 3, as in quadrant_colours) that shows at the top
// left once the photo is turned upright by orientation.
int upright_top_left(int orientation);

// Whether two colours are the same but for JPEG's rounding.
bool colours_near(uint32_t a, uint32_t b);

// One photo of the rows for a desktop that draws photos as stored: its
// orientation (0: no Exif segment) and byte order.
struct orientation_row {
  int orientation;
  bool little_endian;
};

// None, upright, half round, and each that lays a photo on its side, both
// byte orders among them.
constexpr orientation_row as_stored_rows[] = {{0, false}, {1, false}, {3, true},
                                              {5, false}, {6, false}, {6, true},
                                              {7, true},  {8, false}};

// The row's name, for its trace and its folders: "orientation 6 II".
std::string orientation_name(const orientation_row& row);

// The line for photo.jpg lying on its side where desktop draws it as stored.
std::string on_its_side_line(const std::string& desktop);

// Whether the screen's pixel at 256, 192 (in the top left quadrant of a photo
// filling 1024 x 768) comes to show rgb within timeout, but for JPEG's
// rounding.
::testing::AssertionResult top_left_shows(uint32_t rgb,
                                          std::chrono::milliseconds timeout);

#endif  // FOLDERWALL_EXIF_SUPPORT_H_
