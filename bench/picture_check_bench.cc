// The cost of the program's own picture check (GdkPixbuf reading the header
// only) on one camera-sized JPEG, against decoding the whole picture, which
// is what a check by loading it would cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "linux/picture_check.h"

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

std::string picture_path;

void remove_picture() {
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(picture_path).parent_path(),
                              error);
}

// A 24-megapixel JPEG with gradients and noise, so that it weighs about what
// a camera's does; made once per process.
const std::string& camera_picture() {
  if (!picture_path.empty()) return picture_path;
  std::string dir = std::filesystem::temp_directory_path().string() +
                    "/folderwall-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  picture_path = dir + "/IMG_0001.jpg";
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned int noise = 12345;
  for (int y = 0; y < height; ++y) {
    guchar* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int jitter = static_cast<int>(noise >> 27);  // 0..31
      row[3 * x] = static_cast<guchar>((x * 255 / width + jitter) & 0xff);
      row[3 * x + 1] = static_cast<guchar>((y * 255 / height + jitter) & 0xff);
      row[3 * x + 2] = static_cast<guchar>(((x + y) / 40 + jitter) & 0xff);
    }
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, picture_path.c_str(), "jpeg", &error, "quality",
                       "92", nullptr)) {
    std::fprintf(stderr, "cannot write %s: %s\n", picture_path.c_str(),
                 error->message);
    std::abort();
  }
  g_object_unref(pixbuf);
  std::atexit(remove_picture);
  return picture_path;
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
  state.SetLabel(state.range(0) == 0 ? "warm cache" : "cold cache");
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_is_showable_picture(benchmark::State& state) {
  const std::string& path = camera_picture();
  std::string why;
  for (auto _ : state) {
    maybe_evict(state, path);
    // Not const: DoNotOptimize on a const value is deprecated in benchmark 1.9.
    bool showable = is_showable_picture(path, why);
    if (!showable) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(showable);
  }
  add_file_size(state, path);
}

void BM_full_decode(benchmark::State& state) {
  const std::string& path = camera_picture();
  for (auto _ : state) {
    maybe_evict(state, path);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (pixbuf == nullptr) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixbuf);
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }
  add_file_size(state, path);
}

BENCHMARK(BM_is_showable_picture)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_full_decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
