// Times the scan against a bare FindFirstFileExW listing of the same folder,
// alternating the two, and prints the medians.
// Usage: scan_bench_win32 FOLDER [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/image_scan.h"

namespace {

double now_ms() {
  // Initialised on the first call only: the counter's frequency is fixed while the system runs, so
  // one query serves every later reading.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  // The tick count becomes a double before the division, which keeps the fraction: 25,000 ticks at
  // 10,000,000 a second give 2.5 ms.
  return 1000.0 * static_cast<double>(counter.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// The floor: list the folder and look at each entry's attributes.
size_t bare_enumeration(const std::wstring& dir) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic,
                                 &entry, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  size_t files = 0;
  if (find == INVALID_HANDLE_VALUE) return files;
  // FindFirstFileExW has already filled entry with the first match, so the body must run before
  // FindNextFileW overwrites it.
  do {
    // Also leaves out "." and "..", which carry the directory attribute.
    files += !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return files;
}

// Sorts its own copy and takes the middle element: index 7 of 15 values, or the upper of the two
// middle ones for an even count.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: scan_bench_win32 FOLDER [RUNS]\n", stderr);
    return 2;
  }
  const std::wstring dir = argv[1];
  const int runs = argc > 2 ? _wtoi(argv[2]) : 15;
  std::vector<double> scan_ms, bare_ms;
  size_t pictures = 0, files = 0;
  for (int run = 0; run < runs; ++run) {
    double start = now_ms();
    pictures = collect_image_files(dir)->size();
    scan_ms.push_back(now_ms() - start);
    start = now_ms();
    files = bare_enumeration(dir);
    bare_ms.push_back(now_ms() - start);
  }
  const double scan = median(scan_ms), bare = median(bare_ms);
  std::printf("files %zu, pictures %zu, runs %d\n", files, pictures, runs);
  std::printf("collect_image_files  median %.2f ms\n", scan);
  std::printf("bare FindFirstFileExW median %.2f ms\n", bare);
  // Above 1 the scan is the slower: 12 ms against 10 ms prints 1.200.
  std::printf("ratio %.3f\n", scan / bare);
  return 0;
}
