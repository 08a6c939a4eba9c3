#ifndef FOLDERWALL_PICTURE_SUPPORT_H_
#define FOLDERWALL_PICTURE_SUPPORT_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Writes a real picture of one colour (0xRRGGBB) that GdkPixbuf reads back;
// type is a GdkPixbuf saver: "png", "jpeg", "bmp", "tiff".
void make_picture(const std::string& path, uint32_t rgb, int width = 16,
                  int height = 16, const char* type = "png");

// A 32-bit integer as four big-endian bytes, as PNG stores its numbers.
std::string be32_bytes(uint32_t value);
// CRC-32 as PNG chunks carry it.
uint32_t png_crc(const std::string& bytes);
// One PNG chunk: its data's length, type, data and CRC.
std::string png_chunk(const std::string& type, const std::string& data);

// bytes in zlib's format, at the highest compression.
std::string zlib_compress(const std::string& bytes);

// Writes bytes as the whole content of path.
void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

// The kinds of file that are named like a picture but cannot be shown.
enum class broken_picture { text, empty, cut_in_header };
void make_broken_picture(const std::string& path, broken_picture kind);

// Writes a picture of noise, which compresses little, so that its pixel data
// lies well past its header: type is "png", "jpeg", "bmp", "tiff" or "webp"
// through GdkPixbuf, or "gif" (GdkPixbuf writes none). A "tiff" has its
// directory before its pixels, as a cut file would keep it.
// Whether GdkPixbuf decodes through glycin's loaders (gdk-pixbuf 2.44 on
// Debian 14): Rust decoders in processes of their own, not libpng and
// libjpeg, told by the formats only glycin builds in (QOI, DDS).
bool pixbuf_uses_glycin();

void make_noise_picture(const std::string& path, const char* type,
                        int width = 96, int height = 96);

// Keeps the first bytes of path (its size less cut_bytes when negative), or
// appends a trailer of extra zero bytes after its end.
void cut_file(const std::string& path, long long bytes);
void append_zeros(const std::string& path, size_t extra);

// The colour of the centre pixel of a picture file (a screenshot), 0xRRGGBB;
// none, with GdkPixbuf's reason in why when given, if it cannot be read.
std::optional<uint32_t> picture_centre(const std::string& path,
                                       std::string* why = nullptr);

// The order Windows lists names in on NTFS, written here apart from the
// program's: UTF-16 code units, those of the BMP in upper case (glibc's
// towupper), a prefix first. For names in valid UTF-8; others go last.
bool windows_lists_before(const std::string& a, const std::string& b);

// folder's real listing (list_dir) in that order.
std::vector<std::string> windows_listing(const std::string& folder);

// The picture a run must choose: of candidates, the names the test made
// showable, the one Windows lists last among those in folder's real listing;
// "" when none is listed. Which names are showable is the test's data, never
// worked out with the program's own rules.
std::string last_listed(const std::string& folder,
                        const std::set<std::string>& candidates);

#endif  // FOLDERWALL_PICTURE_SUPPORT_H_
