// empirfunc on two sorted samples of n and empircop on n x n count tables,
// each beside its literal form: the one-element merge walk and the
// three-sweep recurrence.
#include <benchmark/benchmark.h>

#include <cstdint>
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

void literal_walk(const double* values, int n_values, const double* sample, int n_sample,
                  int* steps) {
  int i = 0;
  for (int j = 0; j < n_sample; ++j) {
    while (sample[j] > values[i]) {
      steps[i] = j;
      if (++i == n_values) return;
    }
  }
}

void BM_EmpirfuncLiteralWalk(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto values = tarpo::bench::sorted_uniform(n);
  const auto sample = tarpo::bench::sorted_uniform(n);
  std::vector<int> steps(n);
  const int count = static_cast<int>(n);
  for (auto _ : state) {
    literal_walk(values.data(), count, sample.data(), count, steps.data());
    benchmark::DoNotOptimize(steps.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}

// In 32-bit unsigned arithmetic, whose wrap is the routine's.
void three_sweeps(std::size_t n, const std::uint32_t* cell, std::uint32_t* cum) {
  cum[0] = cell[0];
  for (std::size_t c = 1; c < n; ++c) cum[c] = cell[c] + cum[c - 1];
  for (std::size_t r = 1; r < n; ++r) cum[r * n] = cell[r * n] + cum[(r - 1) * n];
  for (std::size_t r = 1; r < n; ++r) {
    for (std::size_t c = 1; c < n; ++c) {
      cum[r * n + c] =
          cum[(r - 1) * n + c] + cum[r * n + c - 1] + cell[r * n + c] - cum[(r - 1) * n + c - 1];
    }
  }
}

void BM_EmpircopThreeSweeps(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint32_t> cells(n * n);
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint32_t>(i % 4);
  std::vector<std::uint32_t> cum(n * n);
  for (auto _ : state) {
    three_sweeps(n, cells.data(), cum.data());
    benchmark::DoNotOptimize(cum.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n * n));
}

BENCHMARK(BM_Empirfunc)
    ->ArgName("n")
    ->RangeMultiplier(10)
    ->Range(10000, 10000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmpirfuncLiteralWalk)
    ->ArgName("n")
    ->RangeMultiplier(10)
    ->Range(10000, 10000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Empircop)->ArgName("n")->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmpircopThreeSweeps)
    ->ArgName("n")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
