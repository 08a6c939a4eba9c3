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

// The same for a classic TIFF, from its first directory alone, wherever it
// lies in the file: a header and directory whole within the file, a width
// and height, strips or tiles, and only sample layouts, compressions and
// colour models libtiff reads.
std::optional<picture_size> plain_tiff_size(const picture_file& file);

// What a walk through a picture's whole structure finds: every part there
// and right; the file ending before its end; or a part that its decoder
// (libpng, libjpeg) stops at with an error, or that would show as grey or
// black rows.
enum class picture_data { whole, cut, damaged };

// Walks a PNG's chunks from its header to IEND: damaged when a critical
// chunk's checksum is wrong, when its image data chunks are interrupted by
// another, or when their zlib stream holds fewer bytes than the rows need
// or stops with an error, as zlib inflates it (counted from its codes when
// it is at most 1 MB and inflates to 8 times that or more, else inflated
// through a small buffer; the rows are never kept); cut when the file ends
// before IEND. Bytes after IEND are not read. Whole for a file the walk
// cannot judge (no PNG header).
picture_data png_data(const picture_file& file);

// Walks a JPEG's markers and scans to its end marker (EOI), skipping stray
// bytes before a marker as libjpeg does: damaged for a scan libjpeg refuses
// to decode (more than 10 blocks in an interleaved MCU, sampling factors
// that do not divide the largest, a Huffman table out of range or not
// defined, progressive parameters out of their rules) and for a second
// frame or start marker or one libjpeg does not know; cut when the file
// ends before EOI.
picture_data jpeg_data(const picture_file& file);

// Whether libtiff's RGBA reading, which GdkPixbuf's loader uses, draws the
// samples a classic TIFF's first directory declares: false for RGB of fewer
// than 8 bits a sample, a palette of 16, or interleaved grey or palette
// samples of fewer than 8 bits with more than one to a pixel (libtiff
// fails on each after the size is read); true for any other file.
bool tiff_samples_decode(const picture_file& file);

#endif  // FOLDERWALL_LINUX_PICTURE_HEADER_H_
