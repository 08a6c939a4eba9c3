#ifndef FOLDERWALL_LINUX_PICTURE_ISO_H_
#define FOLDERWALL_LINUX_PICTURE_ISO_H_

#include <optional>

#include "linux/picture_file.h"
#include "linux/picture_header.h"

// AVIF, HEIF and JPEG XL headers, read without decoding: for the picture
// check, and for the X11 back end's decode budget.

// The picture kinds of ISO media files (HEIF's boxes), told by the brands of
// the ftyp box that starts them: AV1 pictures (AVIF), the others of HEIF
// (HEIC's HEVC among them); none for any other file.
enum class iso_picture { none, avif, heif };
iso_picture iso_picture_kind(const picture_file& file);

// The size an AVIF or HEIF declares for its primary item, read from the
// file's boxes without decoding: meta's pitm names the item, iprp's ipma its
// properties in ipco, the first ispe its size. nullopt unless the boxes up to
// meta are whole within the file and meta holds a picture handler, the item's
// location (iloc) and its ispe.
std::optional<picture_size> plain_iso_size(const picture_file& file);

// The size a JPEG XL's SizeHeader declares: that of a bare codestream (FF 0A)
// or of the one in a container's jxlc box or first jxlp boxes; nullopt for any
// other file or one cut before it.
std::optional<picture_size> plain_jxl_size(const picture_file& file);

// Whether an AVIF, HEIF or JPEG XL container ends before its boxes say: a
// top-level box, or an extent iloc places in the file, past its end. Whole for
// a bare JPEG XL codestream, whose length lies past its frame headers.
picture_data iso_box_data(const picture_file& file);

#endif  // FOLDERWALL_LINUX_PICTURE_ISO_H_
