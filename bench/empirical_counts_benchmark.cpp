// empirfunc on two sorted samples of n and empircop on n x n count tables.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchmark_support.h"
#include "tarpo.h"

namespace {

void BM_Empirfunc(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto values = tarpo::bench::sorted_uniform(n);
  const auto sample = tarpo::bench::sorted_uniform(n);
  std::vector<int> steps(n);
  const int count = static_cast<int>(n);
  tarpo::bench::QuietStdout quiet;
  for (auto _ : state) {
    empirfunc(values.data(), sample.data(), &count, &count, steps.data());
    benchmark::DoNotOptimize(steps.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}

void BM_Empircop(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const auto size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<int> cells(size);
  for (std::size_t i = 0; i < size; ++i) cells[i] = static_cast<int>(i % 4);
  std::vector<int> cum(size);
  tarpo::bench::QuietStdout quiet;
  for (auto _ : state) {
    empircop(&n, cells.data(), cum.data());
    benchmark::DoNotOptimize(cum.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_Empirfunc)
    ->ArgName("n")
    ->RangeMultiplier(10)
    ->Range(10000, 10000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Empircop)->ArgName("n")->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
