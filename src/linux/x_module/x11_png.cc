#include "linux/x_module/x11_png.h"

#include <emmintrin.h>
#include <errno.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "linux/support/bytes.h"
#include "linux/support/file.h"

namespace {

// The largest PNG decoded here: the decode's own limit (64 megapixels,
// 256 MB as RGBA); larger ones go to GdkPixbuf's loader, which refuses them
// from their header.
constexpr uint64_t max_png_pixels = max_decoded_pixels;

constexpr unsigned char png_signature[8] = {0x89, 'P',  'N',  'G',
                                            '\r', '\n', 0x1a, '\n'};

// PNG's colour types.
constexpr int png_grey = 0, png_rgb = 2, png_palette = 3, png_grey_alpha = 4,
              png_rgba = 6;

// Whether an IHDR's 13 bytes of data describe what this decoder takes, not
// interlaced: 8-bit RGB or RGBA (what photos are), grey or a palette of 1,
// 2, 4 or 8 bits (what small and drawn pictures are), 8-bit grey with
// alpha. Anything else (16 bits, interlaced) is left to GdkPixbuf.
bool is_decoded_here(const unsigned char* ihdr) {
  const int depth = ihdr[8];
  const int type = ihdr[9];
  const bool low_depth = depth == 1 || depth == 2 || depth == 4 || depth == 8;
  return ((depth == 8 &&
           (type == png_rgb || type == png_rgba || type == png_grey_alpha)) ||
          (low_depth && (type == png_grey || type == png_palette))) &&
         ihdr[10] == 0 && ihdr[11] == 0 && ihdr[12] == 0;
}

// The whole file when it is a PNG of the kind decoded here, no larger than
// its header allows for: the
// pixels deflate cannot grow by more than 0.1 % plus a few bytes a block,
// and 1 MB is left for the other chunks. Anything else is GdkPixbuf's, which
// reads a file as a stream.
bool read_png_file(const std::string& path, std::vector<unsigned char>& bytes) {
  const fd_closer file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat info {};
  unsigned char head[8 + 8 + 13];
  if (file.fd < 0 || fstat(file.fd, &info) != 0 ||
      pread(file.fd, head, sizeof head, 0) != sizeof head ||
      memcmp(head, png_signature, sizeof png_signature) != 0 ||
      !is_decoded_here(head + 16)) {
    return false;
  }
  const uint64_t pixels = uint64_t{be32(head + 16)} * be32(head + 20);
  const uint64_t limit = pixels * 4 + pixels * 4 / 256 + (1 << 20);
  if (pixels > max_png_pixels || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) > limit) {
    return false;
  }
  bytes.resize(static_cast<size_t>(info.st_size));
  return read_exactly(file.fd, bytes.data(), bytes.size());
}

// One pixel of bpp (1 to 4) bytes in the low bytes of a register, and back.
// Four bytes are read whatever bpp is (the buffers have room after their
// last pixel): the fourth lane's result is never stored, and a narrower read
// through memory would stall on the store before it.
template <int bpp>
__m128i load_pixel(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(static_cast<int>(v));
}
template <int bpp>
void store_pixel(unsigned char* p, __m128i v) {
  const uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  memcpy(p, &bits, bpp);
}

// PNG's Average: each byte plus the floor of the mean of the byte to its
// left and the one above. One pixel at a time, its channels side by side.
template <int bpp>
void unfilter_average(unsigned char* row, const unsigned char* up,
                      size_t bytes) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i left = _mm_setzero_si128();
  for (size_t i = 0; i < bytes; i += bpp) {
    const __m128i above = load_pixel<bpp>(up + i);
    // _mm_avg_epu8 rounds up; the odd sums lose that half again.
    const __m128i mean =
        _mm_sub_epi8(_mm_avg_epu8(left, above),
                     _mm_and_si128(_mm_xor_si128(left, above), one));
    left = _mm_add_epi8(load_pixel<bpp>(row + i), mean);
    store_pixel<bpp>(row + i, left);
  }
}

// PNG's Paeth: each byte plus whichever of left (a), above (b) and
// above-left (c) is nearest to a + b - c, ties going to a, then b. The
// distances in 16-bit lanes, one pixel at a time.
template <int bpp>
void unfilter_paeth(unsigned char* row, const unsigned char* up, size_t bytes) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (size_t i = 0; i < bytes; i += bpp) {
    const __m128i b = _mm_unpacklo_epi8(load_pixel<bpp>(up + i), zero);
    const __m128i pa_signed = _mm_sub_epi16(b, c);  // p - a
    const __m128i pb_signed = _mm_sub_epi16(a, c);  // p - b
    const __m128i pa = _mm_max_epi16(pa_signed, _mm_sub_epi16(zero, pa_signed));
    const __m128i pb = _mm_max_epi16(pb_signed, _mm_sub_epi16(zero, pb_signed));
    const __m128i pc_signed = _mm_add_epi16(pa_signed, pb_signed);
    const __m128i pc = _mm_max_epi16(pc_signed, _mm_sub_epi16(zero, pc_signed));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m128i use_a = _mm_andnot_si128(
        _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
        _mm_set1_epi16(-1));
    const __m128i use_b =
        _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    const __m128i b_or_c =
        _mm_or_si128(_mm_and_si128(use_b, b), _mm_andnot_si128(use_b, c));
    const __m128i predicted =
        _mm_or_si128(_mm_and_si128(use_a, a), _mm_andnot_si128(use_a, b_or_c));
    const __m128i raw = load_pixel<bpp>(row + i);
    const __m128i out = _mm_add_epi8(raw, _mm_packus_epi16(predicted, zero));
    store_pixel<bpp>(row + i, out);
    a = _mm_unpacklo_epi8(out, zero);
    c = b;
  }
}

// Undoes one row's filter in place; up is the row above, decoded (zeros for
// the first). False for a filter PNG does not define.
bool unfilter_row(int filter, unsigned char* row, const unsigned char* up,
                  size_t bytes, int bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = bpp; i < bytes; ++i) row[i] += row[i - bpp];
      return true;
    case 2:
      for (size_t i = 0; i < bytes; ++i) row[i] += up[i];
      return true;
    case 3:
      bpp == 4   ? unfilter_average<4>(row, up, bytes)
      : bpp == 3 ? unfilter_average<3>(row, up, bytes)
      : bpp == 2 ? unfilter_average<2>(row, up, bytes)
                 : unfilter_average<1>(row, up, bytes);
      return true;
    case 4:
      bpp == 4   ? unfilter_paeth<4>(row, up, bytes)
      : bpp == 3 ? unfilter_paeth<3>(row, up, bytes)
      : bpp == 2 ? unfilter_paeth<2>(row, up, bytes)
                 : unfilter_paeth<1>(row, up, bytes);
      return true;
    default:
      return false;
  }
}

struct decompressor_deleter {
  void operator()(libdeflate_decompressor* d) const {
    libdeflate_free_decompressor(d);
  }
};

// The grey, grey and alpha or palette rows unfiltered in rows (stride
// apart, each after its filter byte) as RGB or RGBA, laid out the same way,
// in a buffer of their own; rows is freed. Grey of fewer bits is scaled to
// 8 as libpng expands it (1 to 255, 2 to 85 a step, 4 to 17). nullptr
// where a pixel names a colour past the palette, which libpng's releases
// judge differently: GdkPixbuf's loader decides.
picture_ptr widened(unsigned char* rows, size_t stride, uint32_t width,
                    uint32_t height, int depth, int type,
                    const unsigned char (*palette)[3], int palette_size) {
  const int channels = type == png_grey_alpha ? 4 : 3;
  const size_t out_stride = size_t{width} * channels + 1;
  auto* out = static_cast<unsigned char*>(malloc(out_stride * height + 4));
  if (out == nullptr) {
    free(rows);
    return nullptr;
  }
  const int scale = 255 / ((1 << depth) - 1);
  const unsigned mask = (1u << depth) - 1;
  for (size_t y = 0; y < height; ++y) {
    const unsigned char* in = rows + y * stride + 1;
    unsigned char* pixel = out + y * out_stride + 1;
    for (size_t x = 0; x < width; ++x, pixel += channels) {
      if (type == png_grey_alpha) {
        pixel[0] = pixel[1] = pixel[2] = in[2 * x];
        pixel[3] = in[2 * x + 1];
        continue;
      }
      const size_t bit = x * depth;
      const unsigned value =
          in[bit / 8] >> (8 - depth - static_cast<int>(bit % 8)) & mask;
      if (type == png_grey) {
        pixel[0] = pixel[1] = pixel[2] =
            static_cast<unsigned char>(value * scale);
      } else if (static_cast<int>(value) < palette_size) {
        memcpy(pixel, palette[value], 3);
      } else {
        free(rows);
        free(out);
        return nullptr;
      }
    }
  }
  free(rows);
  return picture_in_buffer(out, out + 1, static_cast<int>(width),
                           static_cast<int>(height),
                           static_cast<int>(out_stride), channels);
}

}  // namespace

picture_ptr decode_png_fast(const std::string& path) {
  std::vector<unsigned char> file;
  if (!read_png_file(path, file)) return nullptr;
  // IHDR first, then chunks up to IEND; IDAT's data gathered at the front
  // of the buffer as it is read, each critical chunk's CRC checked.
  uint32_t width = 0, height = 0;
  int bpp = 0;  // bytes a pixel as stored, at least 1 (PNG's filter unit)
  int depth = 8, type = png_rgb;
  unsigned char palette[256][3] = {};
  int palette_size = 0;
  size_t compressed = 0;
  bool seen_header = false, seen_end = false;
  for (size_t at = 8; !seen_end;) {
    if (file.size() - at < 12) return nullptr;
    const uint32_t length = be32(&file[at]);
    if (length > file.size() - at - 12) return nullptr;
    const unsigned char* type_name = &file[at + 4];
    const unsigned char* data = type_name + 4;
    // A type is four ASCII letters; libpng refuses the file otherwise.
    for (int i = 0; i < 4; ++i) {
      if (!((type_name[i] >= 'A' && type_name[i] <= 'Z') ||
            (type_name[i] >= 'a' && type_name[i] <= 'z'))) {
        return nullptr;
      }
    }
    const bool critical = (type_name[0] & 0x20) == 0;
    if (critical &&
        libdeflate_crc32(0, type_name, length + 4) != be32(data + length)) {
      return nullptr;
    }
    if (!seen_header) {
      if (memcmp(type_name, "IHDR", 4) != 0 || length != 13) return nullptr;
      width = be32(data);
      height = be32(data + 4);
      if (width == 0 || height == 0 ||
          uint64_t{width} * height > max_png_pixels || !is_decoded_here(data)) {
        return nullptr;
      }
      depth = data[8];
      type = data[9];
      bpp = type == png_rgba         ? 4
            : type == png_rgb        ? 3
            : type == png_grey_alpha ? 2
                                     : 1;
      seen_header = true;
    } else if (memcmp(type_name, "PLTE", 4) == 0 && type == png_palette &&
               palette_size == 0 && compressed == 0 && length % 3 == 0 &&
               length > 0 && length / 3 <= (1u << depth)) {
      palette_size = static_cast<int>(length / 3);
      memcpy(palette, data, length);
    } else if (memcmp(type_name, "IDAT", 4) == 0) {
      memmove(&file[compressed], data, length);
      compressed += length;
    } else if (memcmp(type_name, "IEND", 4) == 0) {
      seen_end = true;
    } else if (memcmp(type_name, "tRNS", 4) == 0 || critical ||
               (type_name[2] & 0x20) != 0) {
      // A transparent colour, a chunk this decoder does not know, or one
      // with the reserved bit set, which libpng's releases judge
      // differently: GdkPixbuf's loader decides.
      return nullptr;
    }
    at += 12 + size_t{length};
  }
  if (type == png_palette && palette_size == 0) return nullptr;
  // Each row as inflated: its filter byte, then its pixels, which are
  // unfiltered in place and shown from there (RGB and RGBA) or widened.
  const size_t row_bytes =
      depth == 8 ? size_t{width} * bpp : (size_t{width} * depth + 7) / 8;
  const size_t stride = row_bytes + 1;
  const size_t size = stride * height;
  auto* rows = static_cast<unsigned char*>(malloc(size + 4));
  if (rows == nullptr) return nullptr;
  const std::unique_ptr<libdeflate_decompressor, decompressor_deleter>
      decompressor(libdeflate_alloc_decompressor());
  size_t inflated = 0;
  if (!decompressor ||
      libdeflate_zlib_decompress(decompressor.get(), file.data(), compressed,
                                 rows, size, &inflated) != LIBDEFLATE_SUCCESS ||
      inflated != size) {
    free(rows);
    return nullptr;
  }
  file = {};
  const std::vector<unsigned char> zeros(row_bytes + 4);
  for (size_t y = 0; y < height; ++y) {
    unsigned char* row = rows + y * stride;
    const unsigned char* up = y > 0 ? row - stride + 1 : zeros.data();
    if (!unfilter_row(row[0], row + 1, up, row_bytes, bpp)) {
      free(rows);
      return nullptr;
    }
  }
  if (type == png_rgb || type == png_rgba) {
    return picture_in_buffer(rows, rows + 1, static_cast<int>(width),
                             static_cast<int>(height), static_cast<int>(stride),
                             bpp);
  }
  return widened(rows, stride, width, height, depth, type, palette,
                 palette_size);
}
