#include "linux/x_module/x11_jpeg.h"

#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// After stdio.h: jpeglib.h needs size_t and FILE.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "linux/support/file.h"

namespace {

// The largest JPEG file read whole here; larger ones are GdkPixbuf's.
constexpr off_t max_jpeg_bytes = off_t{64} << 20;
// libjpeg's own memory for one picture, above all a progressive JPEG's
// buffer of every coefficient (2 bytes a sample): 400 MiB holds the largest
// picture the check passes, 8192 x 8192 with full-size colour (384 MiB),
// and refuses larger ones it passes at 1/8 (24000 x 24000 grey: 1.15 GB).
constexpr long max_jpeg_memory = 400L << 20;
constexpr unsigned int exif_marker = JPEG_APP0 + 1;

// The whole file when it starts as a JPEG (FF D8 FF) and is no larger than
// max_jpeg_bytes; any other file is left unread, for GdkPixbuf.
bool read_jpeg_file(const std::string& path,
                    std::vector<unsigned char>& bytes) {
  const fd_closer file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat info {};
  unsigned char start[3];
  if (file.fd < 0 || fstat(file.fd, &info) != 0 || info.st_size < 4 ||
      info.st_size > max_jpeg_bytes ||
      !read_exactly(file.fd, start, sizeof start) || start[0] != 0xFF ||
      start[1] != 0xD8 || start[2] != 0xFF) {
    return false;
  }
  bytes.resize(static_cast<size_t>(info.st_size));
  memcpy(bytes.data(), start, sizeof start);
  return read_exactly(file.fd, bytes.data() + sizeof start,
                      bytes.size() - sizeof start);
}

// libjpeg's error manager: an error jumps back, and the end of the data
// reached early (a cut file, which libjpeg fills with grey) counts as one;
// other warnings are passed over, as GdkPixbuf's loader passes them. The
// code of what ended the decode is left in manager.msg_code.
struct jpeg_failure {
  jpeg_error_mgr manager;
  jmp_buf back;
};

void on_jpeg_error(j_common_ptr info) {
  longjmp(reinterpret_cast<jpeg_failure*>(info->err)->back, 1);
}

void on_jpeg_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) on_jpeg_error(info);
}

unsigned read16(const unsigned char* p, bool little) {
  return little ? unsigned{p[1]} << 8 | p[0] : unsigned{p[0]} << 8 | p[1];
}
uint32_t read32(const unsigned char* p, bool little) {
  return little ? uint32_t{read16(p + 2, true)} << 16 | read16(p, true)
                : uint32_t{read16(p, false)} << 16 | read16(p + 2, false);
}

// The EXIF orientation (1 to 8) of the first APP1 block holding a TIFF
// header, read as GdkPixbuf's JPEG loader reads it (the header within its
// first 16 bytes, tag 0x0112 as a SHORT or SLONG in the first directory);
// 0 when there is none.
int exif_orientation(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker != exif_marker || m->data_length < 32) continue;
    const unsigned char* data = m->data;
    const size_t size = m->data_length;
    size_t tiff = 0;
    bool little = false;
    bool found = false;
    for (; tiff < 16 && !found; ++tiff) {
      if (memcmp(data + tiff, "II*\0", 4) == 0) {
        little = true;
        found = true;
      } else if (memcmp(data + tiff, "MM\0*", 4) == 0) {
        found = true;
      }
    }
    if (!found) continue;
    --tiff;
    const uint64_t directory = tiff + uint64_t{read32(data + tiff + 4, little)};
    if (directory + 2 > size) return 0;
    const unsigned entries = read16(data + directory, little);
    for (unsigned e = 0; e < entries; ++e) {
      const uint64_t at = directory + 2 + uint64_t{e} * 12;
      if (at + 12 > size) break;
      if (read16(data + at, little) != 0x0112) continue;
      const unsigned type = read16(data + at + 2, little);
      const uint32_t count = read32(data + at + 4, little);
      uint32_t value = 0;
      if (type == 3 && count == 1) {
        value = read16(data + at + 8, little);
      } else if (type == 9 && count == 1) {
        value = read32(data + at + 8, little);
      }
      return value <= 8 ? static_cast<int>(value) : 0;
    }
    return 0;
  }
  return 0;
}

// The smallest M (of libjpeg's sizes M/8) at which a width x height picture
// covers cover_width x cover_height, taken only from 1.5 times that on each
// side, as the loader's own reductions are: a reduction to a hair above the
// cover size, then resampled nearly 1:1, softens line art.
int jpeg_eighths(int width, int height, double cover_width,
                 double cover_height) {
  if (width < 1.5 * cover_width || height < 1.5 * cover_height) return 8;
  for (int m = 1; m < 8; ++m) {
    if ((int64_t{width} * m + 7) / 8 >= std::ceil(cover_width) &&
        (int64_t{height} * m + 7) / 8 >= std::ceil(cover_height)) {
      return m;
    }
  }
  return 8;
}

// The rows [first, last) of a width x height picture that painting its
// centre crop on every monitor reads, with room for the filters of the
// scaling around them: the rest of the picture need not be decoded.
void rows_shown(int width, int height,
                const std::vector<monitor_area>& monitors, int& first,
                int& last) {
  first = height;
  last = 0;
  for (const monitor_area& m : monitors) {
    const double scale = std::max(static_cast<double>(m.width) / width,
                                  static_cast<double>(m.height) / height);
    const double top = (height - m.height / scale) / 2;
    const int margin = static_cast<int>(std::ceil(2 / scale)) + 2;
    first = std::min(first, static_cast<int>(std::floor(top)) - margin);
    last = std::max(
        last, static_cast<int>(std::ceil(top + m.height / scale)) + margin);
  }
  first = std::clamp(first, 0, height);
  last = std::clamp(last, first, height);
}

// Why a decode that libjpeg ended is refused here rather than left to
// GdkPixbuf's loader, whose libjpeg would fill a cut picture with grey or
// take up to 1 GiB; "" for the rest, which that loader judges.
std::string refusal(const jpeg_decompress_struct& info) {
  switch (info.err->msg_code) {
    case JWRN_JPEG_EOF:
      return "the file is cut short";
    case JERR_NO_BACKING_STORE:
      return progressive_too_large(info.image_width, info.image_height);
    default:
      return "";
  }
}

// The decode itself, with nothing in its frame that a longjmp would skip
// the destructor of.
picture_image* decode(const std::vector<unsigned char>& bytes,
                      const std::vector<monitor_area>& monitors,
                      std::string& why) {
  jpeg_decompress_struct info{};
  jpeg_failure failure{};
  unsigned char* volatile buffer = nullptr;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_jpeg_error;
  failure.manager.emit_message = on_jpeg_message;
  if (setjmp(failure.back) != 0) {
    why = refusal(info);
    jpeg_destroy_decompress(&info);
    free(buffer);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  // More would need the backing store libjpeg lacks: an error, not a spill.
  info.mem->max_memory_to_use = max_jpeg_memory;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, exif_marker, 0xffff);
  jpeg_read_header(&info, TRUE);
  const J_COLOR_SPACE space = info.jpeg_color_space;
  if (!((info.num_components == 1 && space == JCS_GRAYSCALE) ||
        (info.num_components == 3 &&
         (space == JCS_YCbCr || space == JCS_RGB)))) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  const int orientation = exif_orientation(info);
  const int width = static_cast<int>(info.image_width);
  const int height = static_cast<int>(info.image_height);
  double cover_width = 0, cover_height = 0;
  if (orientation >= 5) {
    cover_size(height, width, monitors, cover_height, cover_width);
  } else {
    cover_size(width, height, monitors, cover_width, cover_height);
  }
  info.scale_num = static_cast<unsigned>(
      jpeg_eighths(width, height, cover_width, cover_height));
  info.scale_denom = 8;
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  if (int64_t{info.output_width} * info.output_height > max_decoded_pixels) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  jpeg_start_decompress(&info);
  // Rows of whole words, as GdkPixbuf lays them out.
  const size_t stride = (size_t{info.output_width} * 3 + 3) & ~size_t{3};
  buffer = static_cast<unsigned char*>(malloc(stride * info.output_height));
  if (buffer == nullptr) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  unsigned char* const pixels = buffer;
  // Upright, only the rows the monitors show are decoded: the others stay
  // as allocated, pages never touched (a 4000 x 3000 photo on a 2048 x 768
  // screen shows half its rows).
  int first = 0;
  int last = static_cast<int>(info.output_height);
  if (orientation <= 1) {
    rows_shown(static_cast<int>(info.output_width),
               static_cast<int>(info.output_height), monitors, first, last);
  }
  if (first > 0) jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(first));
  while (info.output_scanline < static_cast<JDIMENSION>(last)) {
    JSAMPROW rows[4];
    for (int r = 0; r < 4; ++r) {
      rows[r] = pixels + stride * std::min<size_t>(info.output_scanline + r,
                                                   info.output_height - 1);
    }
    jpeg_read_scanlines(&info, rows, 4);
  }
  if (info.output_scanline < info.output_height) {
    jpeg_abort_decompress(&info);
  } else {
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  picture_ptr picture = picture_in_buffer(
      buffer, buffer, static_cast<int>(info.output_width),
      static_cast<int>(info.output_height), static_cast<int>(stride), 3);
  if (picture) picture->orientation = std::max(orientation, 1);
  return picture.release();
}

}  // namespace

picture_ptr decode_jpeg_covering(const std::string& path,
                                 const std::vector<monitor_area>& monitors,
                                 std::string& why) {
  std::vector<unsigned char> bytes;
  if (!read_jpeg_file(path, bytes)) return nullptr;
  return picture_ptr(decode(bytes, monitors, why));
}
