#include "linux/picture_check.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/image_scan.h"
#include "linux/picture_bound.h"
#include "linux/picture_file.h"
#include "linux/picture_header.h"
#include "linux/picture_iso.h"
#include "linux/support/bytes.h"
#include "linux/support/file.h"
#include "linux/support/pixbuf_library.h"

namespace {

// What GdkPixbuf's loader looks at to tell a file's format.
constexpr size_t sniff_bytes = 1024;
// Each loader write and each read of the file's end.
constexpr size_t piece_bytes = 4096;
// The most strip or tile entries of a TIFF read to find where its data ends.
constexpr uint32_t max_tiff_entries = 1 << 20;
// Why a picture the walk or the loader found damaged is skipped.
constexpr char damaged_data[] =
    "its picture data is damaged, so it cannot be shown";
// Where the system names its release: Debian 12 has no JPEG XL loader.
constexpr char os_release_path[] = "/etc/os-release";

// What GLib hands out through the library, freed through it too.
using pixbuf_string = std::unique_ptr<gchar, void (*)(gpointer)>;
using pixbuf_object = std::unique_ptr<GdkPixbufLoader, void (*)(gpointer)>;

bool has_loader(const pixbuf_library& pixbuf, const char* format_name) {
  GSList* formats = pixbuf.get_formats();
  bool found = false;
  for (GSList* f = formats; f != nullptr && !found; f = f->next) {
    const pixbuf_string name(
        pixbuf.format_get_name(static_cast<GdkPixbufFormat*>(f->data)),
        pixbuf.free);
    found = strcmp(name.get(), format_name) == 0;
  }
  pixbuf.slist_free(formats);
  return found;
}

// The first enabled format, in the loader's order, one of whose mime types
// takes(mime) accepts.
template <typename accepts>
GdkPixbufFormat* first_format_taking(const pixbuf_library& pixbuf,
                                     accepts takes) {
  // gdk_pixbuf_get_formats lists the formats in reverse of the order the
  // loader tries them.
  GSList* formats = pixbuf.slist_reverse(pixbuf.get_formats());
  GdkPixbufFormat* chosen = nullptr;
  for (GSList* f = formats; f != nullptr && chosen == nullptr; f = f->next) {
    auto* format = static_cast<GdkPixbufFormat*>(f->data);
    if (pixbuf.format_is_disabled(format)) continue;
    gchar** mimes = pixbuf.format_get_mime_types(format);
    for (gchar** m = mimes; *m != nullptr && chosen == nullptr; ++m) {
      if (takes(*m)) chosen = format;
    }
    pixbuf.strfreev(mimes);
  }
  pixbuf.slist_free(formats);
  return chosen;
}

// The format GdkPixbuf's loader picks for a file starting with head, as it
// picks it: the content type of the first bytes, the name's where the
// content is unsure, then the first enabled format of that type.
GdkPixbufFormat* sniffed_format(const pixbuf_library& pixbuf,
                                const std::string& path,
                                const unsigned char* head, size_t size) {
  gboolean uncertain = FALSE;
  pixbuf_string type(pixbuf.content_type_guess(nullptr, head, size, &uncertain),
                     pixbuf.free);
  if (uncertain || strcmp(type.get(), "text/plain") == 0 ||
      strcmp(type.get(), "application/gzip") == 0) {
    type.reset(pixbuf.content_type_guess(path.c_str(), head, size, nullptr));
  }
  // The guessed type is already the database's own name: a format's mime
  // type, unaliased, equals it when the names are the same.
  return first_format_taking(pixbuf, [&pixbuf, &type](const char* mime) {
    const pixbuf_string mime_type(pixbuf.content_type_from_mime_type(mime),
                                  pixbuf.free);
    return mime_type && strcmp(mime_type.get(), type.get()) == 0;
  });
}

// The format named by a signature no other type of shared-mime-info's
// database claims (a PNG whose first chunk is its header, a JPEG's start
// marker, a GIF's version), found without that database's magic walk, which
// costs more than the rest of the check; nullptr for every other file.
const char* signature_mime_type(const unsigned char* head, size_t size) {
  static const unsigned char png[] = {0x89, 'P',  'N', 'G', '\r', '\n',
                                      0x1a, '\n', 0,   0,   0,    13,
                                      'I',  'H',  'D', 'R'};
  if (size >= sizeof png && memcmp(head, png, sizeof png) == 0) {
    return "image/png";
  }
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    return "image/jpeg";
  }
  if (size >= 6 &&
      (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0)) {
    return "image/gif";
  }
  return nullptr;
}

// The first enabled format, in the loader's order, that takes mime_type.
GdkPixbufFormat* format_for_mime_type(const pixbuf_library& pixbuf,
                                      const char* mime_type) {
  return first_format_taking(pixbuf, [mime_type](const char* mime) {
    return strcmp(mime, mime_type) == 0;
  });
}

// Where a PNG's first image data chunk starts, past the chunks before it;
// the file's size when it has none. Read forward in blocks: a file of
// thousands of empty chunks costs a few reads.
int64_t png_first_idat(const picture_file& file) {
  file_window window{file};
  size_t got = 0;
  for (int64_t at = 8;;) {
    const unsigned char* chunk = window_at(window, at, 8, got);
    if (got < 8) return file.size;
    if (memcmp(chunk + 4, "IDAT", 4) == 0) return at;
    at += 12 + int64_t{be32(chunk)};
  }
}

// Whether GdkPixbuf decodes through glycin's loaders (gdk-pixbuf 2.44), told
// by the formats only glycin builds in.
bool pixbuf_uses_glycin(const pixbuf_library& pixbuf) {
  static const bool glycin =
      has_loader(pixbuf, "qoi") || has_loader(pixbuf, "dds");
  return glycin;
}

struct declared_size {
  int width = 0;
  int height = 0;
  bool seen = false;
  // The loader's close failed: glycin's loaders decode the whole picture by
  // then and fail on one they cannot show; the others fail on any picture
  // stopped at its size.
  bool close_failed = false;
  const pixbuf_library* pixbuf = nullptr;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height,
                      gpointer data) {
  auto* size = static_cast<declared_size*>(data);
  size->width = width;
  size->height = height;
  size->seen = true;
  // The loader stops here: nothing is allocated or decoded.
  size->pixbuf->loader_set_size(loader, 0, 0);
}

// The size the picture's header declares, read by format's own loader fed
// the file in pieces until it says the size. A PNG's loader is given the
// file only up to its first image data chunk, so that no row is inflated,
// but for glycin's, which decodes what it is given whole.
declared_size read_declared_size(const pixbuf_library& pixbuf,
                                 const picture_file& file,
                                 GdkPixbufFormat* format) {
  declared_size size;
  size.pixbuf = &pixbuf;
  const pixbuf_string name(pixbuf.format_get_name(format), pixbuf.free);
  const pixbuf_object loader(pixbuf.loader_new_with_type(name.get(), nullptr),
                             pixbuf.object_unref);
  if (!loader) return size;
  pixbuf.signal_connect_data(loader.get(), "size-prepared",
                             G_CALLBACK(on_size_prepared), &size, nullptr,
                             GConnectFlags(0));
  const int64_t end =
      strcmp(name.get(), "png") == 0 && !pixbuf_uses_glycin(pixbuf)
          ? std::min(file.size, png_first_idat(file) + 8)
          : file.size;
  std::vector<unsigned char> piece(piece_bytes);
  for (int64_t at = 0; at < end && !size.seen;) {
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(piece_bytes, end - at));
    if (!read_at(file, at, piece.data(), want) ||
        !pixbuf.loader_write(loader.get(), piece.data(), want, nullptr)) {
      break;
    }
    at += static_cast<int64_t>(want);
  }
  // Some loaders (TIFF) read the header only once the data ends.
  size.close_failed = !pixbuf.loader_close(loader.get(), nullptr);
  return size;
}

// Reads a file forward through a buffer, for the GIF walk.
struct forward_reader {
  const picture_file& file;
  int64_t at = 0;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(65536);
  int64_t buffer_start = 0;
  size_t buffer_size = 0;

  // The byte at the reading position, advancing past it; -1 at the end.
  int next() {
    if (at < buffer_start || at >= buffer_start + int64_t(buffer_size)) {
      if (at >= file.size) return -1;
      buffer_start = at;
      buffer_size = static_cast<size_t>(
          std::min<int64_t>(int64_t(buffer.size()), file.size - at));
      if (!read_at(file, at, buffer.data(), buffer_size)) {
        buffer_size = 0;
        return -1;
      }
    }
    return buffer[static_cast<size_t>(at++ - buffer_start)];
  }
  // Skips the data sub-blocks up to their terminator; false at the end.
  bool skip_sub_blocks() {
    for (;;) {
      const int length = next();
      if (length < 0) return false;
      if (length == 0) return true;
      at += length;
    }
  }
};

// True when the GIF reaches its trailer (3B) within the file: at once when
// the file ends with a block terminator and the trailer, else by walking
// its blocks from the start.
bool gif_is_whole(const picture_file& file) {
  unsigned char last[2];
  if (file.size >= 2 && read_at(file, file.size - 2, last, 2) &&
      last[0] == 0x00 && last[1] == 0x3B) {
    return true;
  }
  unsigned char screen[13];
  if (!read_at(file, 0, screen, sizeof screen)) return false;
  forward_reader in{file, 13};
  if (screen[10] & 0x80) in.at += 3 << ((screen[10] & 7) + 1);
  for (;;) {
    const int block = in.next();
    if (block < 0) return false;
    if (block == 0x3B) return true;
    if (block == 0x21) {
      if (in.next() < 0 || !in.skip_sub_blocks()) return false;
    } else if (block == 0x2C) {
      unsigned char descriptor[9];
      if (!read_at(file, in.at, descriptor, sizeof descriptor)) return false;
      in.at += 9;
      if (descriptor[8] & 0x80) in.at += 3 << ((descriptor[8] & 7) + 1);
      if (in.next() < 0 || !in.skip_sub_blocks()) return false;
    } else {
      return true;  // not a block this walk knows: the decoder judges it
    }
  }
}

// The bytes a BMP's headers say it holds: its pixel rows after their offset
// when uncompressed, else the file size its header gives; 0 when unknown.
int64_t bmp_declared_bytes(const picture_file& file) {
  unsigned char header[38];
  if (!read_at(file, 0, header, 18)) return 0;
  const uint32_t file_size = le32(header + 2);
  const uint32_t pixels_at = le32(header + 10);
  const uint32_t info_size = le32(header + 14);
  int64_t width = 0, height = 0, bits = 0, compression = 0;
  if (info_size == 12) {
    if (!read_at(file, 0, header, 26)) return 0;
    width = le16(header + 18);
    height = le16(header + 20);
    bits = le16(header + 24);
  } else if (info_size >= 40) {
    if (!read_at(file, 0, header, 34)) return 0;
    width = static_cast<int32_t>(le32(header + 18));
    height = static_cast<int32_t>(le32(header + 22));
    bits = le16(header + 28);
    compression = le32(header + 30);
  } else {
    return 0;
  }
  // BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS: rows padded to 4 bytes.
  if (compression == 0 || compression == 3 || compression == 6) {
    const int64_t row = (std::abs(width) * bits + 31) / 32 * 4;
    return int64_t{pixels_at} + row * std::abs(height);
  }
  return file_size;
}

// Where a TIFF's first image's strips or tiles end; 0 when unknown (a
// BigTIFF, or tags this reading does not find).
int64_t tiff_declared_bytes(const picture_file& file) {
  unsigned char header[8];
  if (!read_at(file, 0, header, 8)) return 0;
  const bool little = header[0] == 'I';
  const auto u16 = [little](const unsigned char* p) {
    return little ? le16(p) : uint16_t(p[0] << 8 | p[1]);
  };
  const auto u32 = [little](const unsigned char* p) {
    return little ? le32(p) : be32(p);
  };
  if (u16(header + 2) != 42) return 0;
  const int64_t directory = u32(header + 4);
  unsigned char count_bytes[2];
  if (!read_at(file, directory, count_bytes, 2)) return 0;
  const int entries = u16(count_bytes);
  std::vector<unsigned char> table(static_cast<size_t>(entries) * 12);
  if (!read_at(file, directory + 2, table.data(), table.size())) return 0;
  // Each of offsets and byte counts, as its tag stores them.
  const auto values = [&](uint16_t tag, std::vector<int64_t>& out) {
    for (int i = 0; i < entries; ++i) {
      const unsigned char* e = table.data() + i * 12;
      if (u16(e) != tag) continue;
      const uint16_t type = u16(e + 2);
      const uint32_t count = u32(e + 4);
      const size_t width = type == 3 ? 2 : type == 4 ? 4 : 0;
      if (width == 0 || count == 0 || count > max_tiff_entries) return false;
      std::vector<unsigned char> raw(width * count);
      if (raw.size() <= 4) {
        memcpy(raw.data(), e + 8, raw.size());
      } else if (!read_at(file, u32(e + 8), raw.data(), raw.size())) {
        return false;
      }
      for (uint32_t k = 0; k < count; ++k) {
        out.push_back(width == 2 ? u16(&raw[k * 2]) : u32(&raw[k * 4]));
      }
      return true;
    }
    return false;
  };
  std::vector<int64_t> offsets, counts;
  if (!(values(273, offsets) && values(279, counts)) &&
      !(values(324, offsets) && values(325, counts))) {
    return 0;
  }
  if (offsets.size() != counts.size()) return 0;
  int64_t end = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    end = std::max(end, offsets[i] + counts[i]);
  }
  return end;
}

// The bytes a WebP's RIFF header says the file holds.
int64_t webp_declared_bytes(const picture_file& file) {
  unsigned char header[12];
  if (!read_at(file, 0, header, sizeof header) ||
      memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WEBP", 4) != 0) {
    return 0;
  }
  return 8 + int64_t{le32(header + 4)};
}

// What the walk through the picture's structure finds: a PNG's chunks and
// image data and a JPEG's scans, each to its end; a GIF to its trailer; a
// BMP, TIFF or WebP no shorter than its header says; an AVIF, HEIF or JPEG
// XL container no shorter than its boxes. Reads a few blocks near
// the start and the end, the whole file for a PNG or JPEG.
picture_data walked_data(const picture_file& file, const char* format) {
  const auto cut_if = [](bool cut) {
    return cut ? picture_data::cut : picture_data::whole;
  };
  if (strcmp(format, "png") == 0) return png_data(file);
  if (strcmp(format, "jpeg") == 0) return jpeg_data(file);
  if (strcmp(format, "gif") == 0) return cut_if(!gif_is_whole(file));
  if (strcmp(format, "bmp") == 0) {
    return cut_if(file.size < bmp_declared_bytes(file));
  }
  if (strcmp(format, "tiff") == 0) {
    if (!tiff_samples_decode(file)) return picture_data::damaged;
    return cut_if(file.size < tiff_declared_bytes(file));
  }
  if (strcmp(format, "webp") == 0) {
    return cut_if(file.size < webp_declared_bytes(file));
  }
  if (strcmp(format, "avif") == 0 || strcmp(format, "heif") == 0 ||
      strcmp(format, "heif/avif") == 0 || strcmp(format, "jxl") == 0) {
    return iso_box_data(file);
  }
  return picture_data::whole;
}

// The pixels a picture of this format takes once decoded as small as its
// decoder can: a JPEG decodes at 1/8 of each side (libjpeg's DCT scaling),
// which the X11 back end asks for and GNOME and the others, loading at
// screen size, get too; every other format decodes whole first.
int64_t decoded_pixels(const char* format, int width, int height) {
  if (strcmp(format, "jpeg") == 0) {
    return (int64_t{width} + 7) / 8 * ((int64_t{height} + 7) / 8);
  }
  return int64_t{width} * height;
}

// Whether a picture of format (GdkPixbuf's name for it) declaring size may
// be used: within max_picture_pixels, and whole.
bool is_usable(const picture_file& file, const char* format, picture_size size,
               std::string& why) {
  if (decoded_pixels(format, size.width, size.height) > max_picture_pixels) {
    why = std::to_string(size.width) + " x " + std::to_string(size.height) +
          " pixels is more than the " +
          std::to_string(max_picture_pixels / 1000000) +
          " megapixels folderwall accepts; scale it down to use it";
    return false;
  }
  switch (walked_data(file, format)) {
    case picture_data::whole:
      return true;
    case picture_data::cut:
      why = "the file is cut short";
      return false;
    case picture_data::damaged:
      why = damaged_data;
      return false;
  }
  return true;
}

// is_showable_picture for what the plain header reading leaves to
// GdkPixbuf's loaders.
bool is_showable_by_pixbuf(const picture_file& file, const std::string& path,
                           const char* mime_type, std::string& why) {
  const pixbuf_library* pixbuf = load_pixbuf_library(why);
  if (pixbuf == nullptr) return false;
  // gdk-pixbuf 2.44's glycin loaders decode the whole picture, in a process
  // of their own, before they tell its size (a 658-byte JPEG declaring
  // 30000 x 20000: 1.2 GB and 4.6 s): no loader is handed a picture whose
  // header declares more pixels than folderwall accepts, counted whole.
  if (const std::optional<picture_size> declared = header_declared_size(file);
      declared &&
      int64_t{declared->width} * declared->height > max_picture_pixels) {
    return is_usable(file, "", *declared, why);
  }
  const pixbuf_output_catcher catcher;
  const size_t sniffed = std::min(file.head_size, sniff_bytes);
  GdkPixbufFormat* format = nullptr;
  if (mime_type != nullptr) {
    format = format_for_mime_type(*pixbuf, mime_type);
  } else if (sniffed > 0) {
    format = sniffed_format(*pixbuf, path, file.head, sniffed);
  }
  const declared_size size = format != nullptr
                                 ? read_declared_size(*pixbuf, file, format)
                                 : declared_size{};
  if (size.seen && size.width > 0 && size.height > 0) {
    const pixbuf_string name(pixbuf->format_get_name(format), pixbuf->free);
    if (!is_usable(file, name.get(), {size.width, size.height}, why)) {
      return false;
    }
    // glycin's loader tells the size of a picture whose data it then cannot
    // decode (a JPEG without its Huffman tables, which libjpeg-turbo fills
    // in; a GIF frame without colours).
    if (!(size.close_failed && pixbuf_uses_glycin(*pixbuf))) return true;
    why = damaged_data;
    return false;
  }
  if (const std::string_view ext = split_extension(path).second;
      (ext == ".webp" || ext == ".WEBP") && !has_loader(*pixbuf, "webp")) {
    why =
        "WebP pictures need the package webp-pixbuf-loader, not installed "
        "here";
  } else {
    why = "not a picture that can be shown";
  }
  return false;
}

// The kinds whose loaders come apart from GdkPixbuf, as the check names them.
enum class extra_kind { none, avif, heif, jxl };

extra_kind extra_kind_of(const picture_file& file) {
  switch (iso_picture_kind(file)) {
    case iso_picture::avif:
      return extra_kind::avif;
    case iso_picture::heif:
      return extra_kind::heif;
    case iso_picture::none:
      break;
  }
  static const unsigned char jxl_box[] = {0,   0,   0,    12,   'J',  'X',
                                          'L', ' ', '\r', '\n', 0x87, '\n'};
  if ((file.head_size >= 2 && file.head[0] == 0xFF && file.head[1] == 0x0A) ||
      (file.head_size >= sizeof jxl_box &&
       memcmp(file.head, jxl_box, sizeof jxl_box) == 0)) {
    return extra_kind::jxl;
  }
  return extra_kind::none;
}

// Whether this system is Debian 12, which has no JPEG XL loader to name.
bool is_debian_12() {
  const fd_closer fd{open(os_release_path, O_RDONLY | O_CLOEXEC)};
  char text[4096];
  const ssize_t got = fd.fd < 0 ? -1 : read(fd.fd, text, sizeof text - 1);
  if (got <= 0) return false;
  const std::string release(text, static_cast<size_t>(got));
  const auto has_line = [&release](const std::string& line) {
    const size_t at = release.find(line);
    return at != std::string::npos && (at == 0 || release[at - 1] == '\n') &&
           (at + line.size() == release.size() ||
            release[at + line.size()] == '\n');
  };
  return has_line("ID=debian") && has_line("VERSION_ID=\"12\"");
}

// Why a picture of kind is skipped where GdkPixbuf has no loader for it.
std::string missing_loader_reason(extra_kind kind) {
  switch (kind) {
    case extra_kind::avif:
      return "AVIF pictures need the package libavif-gdk-pixbuf, not "
             "installed here";
    case extra_kind::heif:
      return "HEIC and HEIF pictures need the package heif-gdk-pixbuf, not "
             "installed here";
    case extra_kind::jxl:
    case extra_kind::none:
      break;
  }
  if (is_debian_12()) {
    return "JPEG XL pictures cannot be shown here: Debian 12 has no GdkPixbuf "
           "loader for them";
  }
  return "JPEG XL pictures need the package libjxl-gdk-pixbuf, not installed "
         "here";
}

// is_showable_picture for an AVIF, HEIF or JPEG XL: offered only where the
// desktop's decoder has a loader for it (a Qt desktop's plugins are judged
// by its back end), its size read from its boxes or its SizeHeader, never
// decoded; GdkPixbuf's loader judges a header this reading cannot.
bool is_showable_extra(const picture_file& file, const std::string& path,
                       extra_kind kind, picture_decoder decoder,
                       std::string& why) {
  if (decoder == picture_decoder::gdk_pixbuf) {
    const pixbuf_library* pixbuf = load_pixbuf_library(why);
    if (pixbuf == nullptr) return false;
    const size_t sniffed = std::min(file.head_size, sniff_bytes);
    if (sniffed_format(*pixbuf, path, file.head, sniffed) == nullptr) {
      why = missing_loader_reason(kind);
      return false;
    }
  }
  const std::optional<picture_size> size =
      kind == extra_kind::jxl ? plain_jxl_size(file) : plain_iso_size(file);
  if (!size) return is_showable_by_pixbuf(file, path, nullptr, why);
  return is_usable(file, kind == extra_kind::jxl ? "jxl" : "heif", *size, why);
}

}  // namespace

// Reads the headers only, as GdkPixbuf's loader for the file's format reads
// them (never a pixel row), then a few blocks to see that the file is whole.
// A plainly well-formed PNG, JPEG or TIFF is read without loading
// GdkPixbuf.
bool is_showable_picture(const std::string& path, std::string& why,
                         picture_decoder decoder) {
  const fd_closer fd{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat status {};
  if (fd.fd < 0 || fstat(fd.fd, &status) != 0) {
    why = std::string("cannot be read: ") + strerror(errno);
    return false;
  }
  unsigned char head[piece_bytes];
  const size_t head_size =
      static_cast<size_t>(std::min<int64_t>(piece_bytes, status.st_size));
  picture_file file{fd.fd, status.st_size, head, 0};
  // A file that cannot be read (a folder named like a picture) has no
  // format.
  if (read_at(file, 0, head, head_size)) file.head_size = head_size;
  const char* mime_type =
      signature_mime_type(head, std::min(file.head_size, sniff_bytes));
  std::optional<picture_size> plain;
  const char* format = nullptr;
  if (mime_type != nullptr && strcmp(mime_type, "image/png") == 0) {
    plain = plain_png_size(file);
    format = "png";
  } else if (mime_type != nullptr && strcmp(mime_type, "image/jpeg") == 0) {
    plain = plain_jpeg_size(file);
    format = "jpeg";
  } else if (file.head_size >= 4 &&
             (memcmp(head, "II*\0", 4) == 0 || memcmp(head, "MM\0*", 4) == 0)) {
    // GdkPixbuf's TIFF loader reads the size only once it holds the whole
    // file.
    plain = plain_tiff_size(file);
    format = "tiff";
  }
  if (plain) return is_usable(file, format, *plain, why);
  if (const extra_kind kind = extra_kind_of(file); kind != extra_kind::none) {
    return is_showable_extra(file, path, kind, decoder, why);
  }
  return is_showable_by_pixbuf(file, path, mime_type, why);
}
