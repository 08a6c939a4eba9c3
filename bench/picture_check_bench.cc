// The cost of the program's own picture check (the headers, then a walk
// through the whole file: a JPEG's scans to its end marker, a PNG's chunk
// checksums and the count of its inflated bytes) on camera JPEGs, flat PNGs
// and a photo PNG, against gdk_pixbuf_get_file_info (which inflates a flat
// PNG's first rows), against decoding the whole picture, and against the
// floors of the PNG walk: reading the file and its CRC, and inflating its
// stream.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "linux/picture_check.h"

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

std::string picture_dir;

void remove_pictures() {
  std::error_code error;
  std::filesystem::remove_all(picture_dir, error);
}

// The folder the pictures are made in, once per process.
const std::string& bench_dir() {
  if (!picture_dir.empty()) return picture_dir;
  std::string dir = std::filesystem::temp_directory_path().string() +
                    "/folderwall-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  picture_dir = dir;
  std::atexit(remove_pictures);
  return picture_dir;
}

void put_u32_be(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>(value >> shift & 0xff);
  }
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string chunk;
  put_u32_be(chunk, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  chunk += body;
  uint32_t crc = 0xffffffff;
  for (const unsigned char b : body) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xedb88320 & (0 - (crc & 1)));
  }
  put_u32_be(chunk, ~crc);
  return chunk;
}

// A whole one-colour PNG of width x height, one bit a pixel from a
// one-entry palette, as ImageMagick writes a flat picture (540 bytes at
// 1920 x 1080): the rows are compressed a row at a time, never all held.
const std::string& flat_png(int flat_width, int flat_height) {
  static std::string paths[2];
  std::string& path = paths[flat_width > 10000];
  if (!path.empty()) return path;
  path = bench_dir() + "/flat-" + std::to_string(flat_width) + ".png";
  std::string ihdr;
  put_u32_be(ihdr, static_cast<uint32_t>(flat_width));
  put_u32_be(ihdr, static_cast<uint32_t>(flat_height));
  ihdr += std::string("\x01\x03\x00\x00\x00", 5);
  GZlibCompressor* compressor =
      g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  const std::string row(1 + (static_cast<size_t>(flat_width) + 7) / 8, '\0');
  std::string idat;
  std::vector<char> out(1 << 16);
  for (int y = 0; y <= flat_height; ++y) {
    const bool last = y == flat_height;
    size_t done = 0;
    for (;;) {
      gsize read = 0, written = 0;
      const GConverterResult result = g_converter_convert(
          G_CONVERTER(compressor), last ? nullptr : row.data() + done,
          last ? 0 : row.size() - done, out.data(), out.size(),
          last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read,
          &written, nullptr);
      if (result == G_CONVERTER_ERROR) std::abort();
      done += read;
      idat.append(out.data(), written);
      if (last ? result == G_CONVERTER_FINISHED
               : done == row.size() && written < out.size()) {
        break;
      }
    }
  }
  g_object_unref(compressor);
  const std::string png = "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) +
                          png_chunk("PLTE", std::string("\x20\x40\x60", 3)) +
                          png_chunk("IDAT", idat) + png_chunk("IEND", "");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr ||
      std::fwrite(png.data(), 1, png.size(), file) != png.size()) {
    std::abort();
  }
  std::fclose(file);
  return path;
}

// A picture of photo_width x photo_height with gradients and noise, so that
// it weighs about what a camera's does: a JPEG at quality 92, or a PNG.
std::string photo(const char* name, int photo_width, int photo_height,
                  const char* type) {
  const std::string path = bench_dir() + "/" + name;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, photo_width, photo_height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned int noise = 12345;
  for (int y = 0; y < photo_height; ++y) {
    guchar* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < photo_width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int jitter = static_cast<int>(noise >> 27);  // 0..31
      row[3 * x] = static_cast<guchar>((x * 255 / photo_width + jitter) & 0xff);
      row[3 * x + 1] =
          static_cast<guchar>((y * 255 / photo_height + jitter) & 0xff);
      row[3 * x + 2] = static_cast<guchar>(((x + y) / 40 + jitter) & 0xff);
    }
  }
  GError* error = nullptr;
  const bool saved =
      std::string(type) == "jpeg"
          ? gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, "quality", "92",
                            nullptr)
          : gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr);
  if (!saved) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error->message);
    std::abort();
  }
  g_object_unref(pixbuf);
  return path;
}

// A 24-megapixel camera JPEG, made once per process.
const std::string& camera_picture() {
  static const std::string path = photo("IMG_0001.jpg", width, height, "jpeg");
  return path;
}

// A 12-megapixel one (4000 x 3000).
const std::string& camera_picture_12mp() {
  static const std::string path = photo("IMG_0002.jpg", 4000, 3000, "jpeg");
  return path;
}

// A photo PNG of about 10 MB (3400 x 2250, as libpng writes it: image data
// in chunks of 8 kB).
const std::string& photo_png() {
  static const std::string path = photo("photo.png", 3400, 2250, "png");
  return path;
}

// A drawn 1920 x 1080 RGB PNG: bands of six levels, a poster's or a
// diagram's colours, inflating to about 20 times its image data.
const std::string& drawn_png() {
  static const std::string path = [] {
    const std::string file = bench_dir() + "/drawn.png";
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1920, 1080);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < 1080; ++y) {
      guchar* row = pixels + static_cast<size_t>(y) * stride;
      for (int x = 0; x < 1920; ++x) {
        row[3 * x] = static_cast<guchar>((x * x / 3000 + y / 7) % 6 * 51);
        row[3 * x + 1] = static_cast<guchar>((y * y / 2000 + x / 9) % 6 * 51);
        row[3 * x + 2] = static_cast<guchar>((x + y) / 50 % 6 * 51);
      }
    }
    if (!gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr)) {
      std::abort();
    }
    g_object_unref(pixbuf);
    return file;
  }();
  return path;
}

// With range(0) set, drops the file from the page cache before each
// iteration (untimed), as for a folder not opened since boot.
void maybe_evict(benchmark::State& state, const std::string& path) {
  if (state.range(0) == 0) return;
  state.PauseTiming();
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || fdatasync(fd) != 0 ||
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
    state.SkipWithError("cannot drop the picture from the page cache");
  }
  if (fd >= 0) close(fd);
  state.ResumeTiming();
}

void add_file_size(benchmark::State& state, const std::string& path) {
  state.SetLabel(std::filesystem::path(path).filename().string() +
                 (state.range(0) == 0 ? ", warm cache" : ", cold cache"));
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void put_u16_le(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8 & 0xff);
}

void put_u32_le(std::string& out, uint32_t value) {
  put_u16_le(out, value & 0xffff);
  put_u16_le(out, value >> 16);
}

// An uncompressed 8192 x 8192 RGB TIFF (201 MB) with its directory after
// its pixels, as libtiff writes one: GdkPixbuf's loader reads its size only
// once it holds the whole file.
const std::string& big_tiff() {
  static std::string path;
  if (!path.empty()) return path;
  path = bench_dir() + "/scan.tiff";
  constexpr uint32_t side = 8192;
  constexpr uint32_t pixel_bytes = side * side * 3;
  std::string head = "II*";
  head += '\0';
  put_u32_le(head, 8 + pixel_bytes);
  std::string directory;
  const uint32_t depths_at = 8 + pixel_bytes + 2 + 9 * 12 + 4;
  const uint32_t entries[][3] = {
      {256, 4, side}, {257, 4, side}, {258, 3, depths_at},
      {259, 3, 1},    {262, 3, 2},    {273, 4, 8},
      {277, 3, 3},    {278, 4, side}, {279, 4, pixel_bytes}};
  put_u16_le(directory, 9);
  for (const auto& e : entries) {
    put_u16_le(directory, e[0]);
    put_u16_le(directory, e[1]);
    put_u32_le(directory, e[0] == 258 ? 3 : 1);
    put_u32_le(directory, e[2]);
  }
  put_u32_le(directory, 0);
  for (int i = 0; i < 3; ++i) put_u16_le(directory, 8);
  FILE* file = std::fopen(path.c_str(), "wb");
  const std::vector<char> row(side * 3, '\x40');
  bool written = file != nullptr &&
                 std::fwrite(head.data(), 1, head.size(), file) == head.size();
  for (uint32_t y = 0; written && y < side; ++y) {
    written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  if (!written || std::fwrite(directory.data(), 1, directory.size(), file) !=
                      directory.size()) {
    std::abort();
  }
  std::fclose(file);
  return path;
}

// The picture range(1) names: 0 the 24-megapixel camera JPEG, 1 a flat
// 1920 x 1080 PNG, 2 a flat 40000 x 40000 PNG (refused for its size), 3 the
// 12-megapixel camera JPEG, 4 the 10 MB photo PNG, 5 the 201 MB TIFF, 6 a
// drawn 1920 x 1080 PNG.
const std::string& picture(benchmark::State& state) {
  switch (state.range(1)) {
    case 1:
      return flat_png(1920, 1080);
    case 2:
      return flat_png(40000, 40000);
    case 3:
      return camera_picture_12mp();
    case 4:
      return photo_png();
    case 5:
      return big_tiff();
    case 6:
      return drawn_png();
    default:
      return camera_picture();
  }
}

void BM_is_showable_picture(benchmark::State& state) {
  const std::string& path = picture(state);
  std::string why;
  for (auto _ : state) {
    maybe_evict(state, path);
    // Not const: DoNotOptimize on a const value is deprecated in benchmark 1.9.
    bool showable = is_showable_picture(path, why);
    if (showable != (state.range(1) != 2)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(showable);
  }
  add_file_size(state, path);
}

// The check 1.2.0 made: GdkPixbuf's own reading of the size.
void BM_gdk_pixbuf_get_file_info(benchmark::State& state) {
  const std::string& path = picture(state);
  for (auto _ : state) {
    maybe_evict(state, path);
    int declared_width = 0, declared_height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(
        path.c_str(), &declared_width, &declared_height);
    if (format == nullptr) state.SkipWithError("no format");
    benchmark::DoNotOptimize(format);
  }
  add_file_size(state, path);
}

// The photo PNG read whole in blocks of 256 kB with each chunk's CRC taken:
// the floor of the PNG walk's checksums.
void BM_png_read_and_crc(benchmark::State& state) {
  const std::string& path = photo_png();
  std::vector<unsigned char> block(256 * 1024);
  for (auto _ : state) {
    maybe_evict(state, path);
    const int fd = open(path.c_str(), O_RDONLY);
    uLong crc = crc32(0, nullptr, 0);
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd, block.data(), block.size(), at);
      if (got <= 0) break;
      crc = crc32(crc, block.data(), static_cast<uInt>(got));
      at += got;
    }
    close(fd);
    benchmark::DoNotOptimize(crc);
  }
  add_file_size(state, path);
}

// The photo PNG's zlib stream inflated through a 64 kB buffer, bytes
// counted: the floor of the walk's count of its rows (the stream gathered
// from its chunks beforehand, untimed).
void BM_png_inflate_count(benchmark::State& state) {
  const std::string& path = photo_png();
  std::string png;
  {
    FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<char> buffer(1 << 20);
    for (size_t got;
         (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
      png.append(buffer.data(), got);
    }
    std::fclose(file);
  }
  std::string stream;
  for (size_t at = 8; at + 12 <= png.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    const size_t length =
        size_t{p[0]} << 24 | size_t{p[1]} << 16 | size_t{p[2]} << 8 | p[3];
    if (png.compare(at + 4, 4, "IDAT") == 0) {
      stream.append(png, at + 8, length);
    }
    at += 12 + length;
  }
  std::vector<unsigned char> scratch(65536);
  for (auto _ : state) {
    z_stream zlib{};
    inflateInit(&zlib);
    zlib.next_in =
        reinterpret_cast<unsigned char*>(const_cast<char*>(stream.data()));
    zlib.avail_in = static_cast<uInt>(stream.size());
    int result = Z_OK;
    while (result == Z_OK) {
      zlib.next_out = scratch.data();
      zlib.avail_out = static_cast<uInt>(scratch.size());
      result = inflate(&zlib, Z_NO_FLUSH);
    }
    benchmark::DoNotOptimize(zlib.total_out);
    inflateEnd(&zlib);
  }
  state.SetLabel("photo.png, warm cache");
}

void BM_full_decode(benchmark::State& state) {
  const std::string& path =
      state.range(1) == 4 ? photo_png() : camera_picture();
  for (auto _ : state) {
    maybe_evict(state, path);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (pixbuf == nullptr) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixbuf);
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }
  add_file_size(state, path);
}

// A 1920 x 1080 gradient as a PNG (GdkPixbuf's saver) and as the encoders
// write it: 0 PNG, 1 AVIF (avifenc), 2 HEIC (heif-enc), 3 bare JPEG
// XL and 4 JPEG XL in its container (cjxl).
const std::string& extra_picture(int kind) {
  static std::string paths[5];
  std::string& path = paths[kind];
  if (!path.empty()) return path;
  const std::string png = bench_dir() + "/gradient.png";
  if (paths[0].empty()) {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1920, 1080);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < 1080; ++y) {
      for (int x = 0; x < 1920; ++x) {
        guchar* p = pixels + y * stride + x * 3;
        p[0] = static_cast<guchar>(x / 8);
        p[1] = static_cast<guchar>(y / 5);
        p[2] = static_cast<guchar>((x + y) / 12);
      }
    }
    if (!gdk_pixbuf_save(pixbuf, png.c_str(), "png", nullptr, nullptr)) {
      std::abort();
    }
    g_object_unref(pixbuf);
    paths[0] = png;
  }
  if (kind == 0) return path;
  static const char* const names[] = {"", "gradient.avif", "gradient.heic",
                                      "gradient.jxl", "gradient-box.jxl"};
  path = bench_dir() + "/" + names[kind];
  std::vector<std::string> argv =
      kind == 1   ? std::vector<std::string>{"avifenc", png, path}
      : kind == 2 ? std::vector<std::string>{"heif-enc", "-o", path, png}
                  : std::vector<std::string>{
                        "cjxl", png, path,
                        kind == 3 ? "--container=0" : "--container=1"};
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  gint status = -1;
  if (!g_spawn_sync(
          nullptr, args.data(), nullptr,
          GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                      G_SPAWN_STDERR_TO_DEV_NULL),
          nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
      status != 0) {
    std::fprintf(stderr, "%s failed\n", args[0]);
    std::abort();
  }
  return path;
}

// The check of each kind beside a PNG's of the same picture, warm: a PNG
// is read by the program alone; the others' size from their boxes, after
// GdkPixbuf's loader is looked up by the content's type.
void BM_check_by_kind(benchmark::State& state) {
  const std::string& path = extra_picture(static_cast<int>(state.range(1)));
  std::string why;
  for (auto _ : state) {
    bool showable = is_showable_picture(path, why);
    if (!showable) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(showable);
  }
  add_file_size(state, path);
}

// Arguments: cold cache, picture.
BENCHMARK(BM_is_showable_picture)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gdk_pixbuf_get_file_info)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_png_read_and_crc)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_png_inflate_count)->Unit(benchmark::kMicrosecond);
// Arguments: cold cache, picture (0 the camera JPEG, 4 the photo PNG).
BENCHMARK(BM_full_decode)
    ->ArgsProduct({{0, 1}, {0, 4}})
    ->Unit(benchmark::kMillisecond);
// Arguments: warm cache (0), the kind (PNG, AVIF, HEIC, JPEG XL, JPEG XL in
// its container).
BENCHMARK(BM_check_by_kind)
    ->ArgsProduct({{0}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
