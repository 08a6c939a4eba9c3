#ifndef FOLDERWALL_EXIF_SUPPORT_H_
#define FOLDERWALL_EXIF_SUPPORT_H_

// Photos whose EXIF orientation says how to turn them, for the tests of the
// desktops that turn them upright and of those that draw them as stored.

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

#endif  // FOLDERWALL_EXIF_SUPPORT_H_
