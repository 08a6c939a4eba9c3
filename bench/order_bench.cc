// The order of a folder's names: 300 ASCII names as a camera writes them,
// 300 with accented and Greek letters, 300 in Chinese, each sorted afresh;
// a fixed count of rounds, so that callgrind counts compare.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "linux/picture_order.h"

namespace {

std::vector<std::string> names_of(const std::vector<std::string>& stems) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(stems[i % stems.size()] + std::to_string(i * 7919 % 1000) +
                    ".jpg");
  }
  return names;
}

void sort_names(benchmark::State& state,
                const std::vector<std::string>& stems) {
  const std::vector<std::string> names = names_of(stems);
  for (auto _ : state) {
    std::vector<size_t> order = windows_order(names);
    benchmark::DoNotOptimize(order.data());
  }
}

void BM_OrderAscii(benchmark::State& state) {
  sort_names(state, {"IMG_", "DSC", "Screenshot from 2026-", "sea-"});
}
BENCHMARK(BM_OrderAscii)->Iterations(2000);

void BM_OrderAccented(benchmark::State& state) {
  sort_names(state, {"été ", "Ångström ", "über ", "σελήνη ", "Žižkov "});
}
BENCHMARK(BM_OrderAccented)->Iterations(2000);

void BM_OrderChinese(benchmark::State& state) {
  sort_names(state, {"海边", "山", "夜景照片"});
}
BENCHMARK(BM_OrderChinese)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
