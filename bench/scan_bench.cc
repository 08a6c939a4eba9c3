// Compares the scan with the bare directory listing it is built on, on
// folders made once per run: mostly files that are not pictures, a few
// pictures and a few subfolders, as in a Downloads folder or a camera dump.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <string>

#include "common/image_scan.h"

// g++ 16 sees through the replaced new to malloc and takes the delete that
// frees it for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Heap use through new/delete, to report the scan's peak. The DIR stream's
// own buffer (malloc'd by opendir, 32 KiB) is not counted.
std::atomic<size_t> live_heap_bytes{0};
std::atomic<size_t> peak_heap_bytes{0};

void* operator new(size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  const size_t live = live_heap_bytes += malloc_usable_size(block);
  size_t peak = peak_heap_bytes.load();
  while (live > peak && !peak_heap_bytes.compare_exchange_weak(peak, live)) {
  }
  return block;
}

void operator delete(void* block) noexcept {
  if (block != nullptr) live_heap_bytes -= malloc_usable_size(block);
  std::free(block);
}

void operator delete(void* block, size_t) noexcept { operator delete(block); }

namespace {

// One entry in this many is a picture, one in 1000 a folder.
constexpr int picture_every = 50;
constexpr int folder_every = 1000;

const char* const picture_names[] = {"IMG_%07d.jpg", "Screenshot %07d.png",
                                     "scan_%07d.JPG", "anim-%07d.gif"};
const char* const other_names[] = {"document_%07d.pdf", "notes %07d.txt",
                                   "IMG_%07d.Jpg",      "setup-%07d.exe",
                                   "archive_%07d.zip",  "track %07d.mp3"};

std::map<int, std::string> folders;

void remove_folders() {
  for (const auto& [entries, path] : folders) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
}

const std::string& folder_with(int entries) {
  auto found = folders.find(entries);
  if (found != folders.end()) return found->second;
  std::string path = std::filesystem::temp_directory_path().string() +
                     "/folderwall-bench-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) std::abort();
  const int dir_fd = open(path.c_str(), O_DIRECTORY | O_RDONLY);
  char name[64];
  for (int i = 0; i < entries; ++i) {
    if (i % folder_every == 0) {
      std::snprintf(name, sizeof name, "album %07d.png", i);
      mkdirat(dir_fd, name, 0755);
      continue;
    }
    const char* pattern = i % picture_every == 0
                              ? picture_names[(i / picture_every) % 4]
                              : other_names[i % 6];
    std::snprintf(name, sizeof name, pattern, i);
    close(openat(dir_fd, name, O_CREAT | O_WRONLY, 0644));
  }
  close(dir_fd);
  if (folders.empty()) std::atexit(remove_folders);
  return folders[entries] = path;
}

void BM_collect_image_files(benchmark::State& state) {
  const std::string& dir = folder_with(static_cast<int>(state.range(0)));
  size_t pictures = 0;
  for (auto _ : state) {
    // As the run calls it: noting the first few names it leaves out.
    left_out_files left_out;
    const auto found = collect_image_files(dir, &left_out);
    pictures = found->size();
    benchmark::DoNotOptimize(pictures);
  }
  state.counters["pictures"] = static_cast<double>(pictures);
  // Peak heap of one scan above what was live before it, list included.
  const size_t before = live_heap_bytes;
  peak_heap_bytes = before;
  left_out_files left_out;
  collect_image_files(dir, &left_out);
  state.counters["peak_heap_KiB"] =
      static_cast<double>(peak_heap_bytes - before) / 1024.0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: list the folder and look at each entry's type, selecting nothing.
void BM_bare_enumeration(benchmark::State& state) {
  const std::string& dir = folder_with(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DIR* handle = opendir(dir.c_str());
    size_t files = 0;
    while (const dirent* entry = readdir(handle))
      files += entry->d_type == DT_REG;
    closedir(handle);
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_collect_image_files)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_enumeration)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
