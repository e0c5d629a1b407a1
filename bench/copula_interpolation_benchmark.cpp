// interpcopR: 1000 query points over grids of K lines; each query walks up to
// max(I, J) sample positions, so the cost grows with K.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "benchmark_support.h"
#include "tarpo.h"

namespace {

constexpr int kQueries = 1000;

void BM_InterpcopR(benchmark::State& state) {
  int k = static_cast<int>(state.range(0));
  const auto size = static_cast<std::size_t>(k);
  auto x = tarpo::bench::sorted_uniform(size);
  auto y = tarpo::bench::sorted_uniform(size);
  x[0] = y[0] = 0.0;
  const auto y_index = tarpo::bench::permutation(size);
  const auto u = tarpo::bench::uniform(kQueries);
  const auto v = tarpo::bench::uniform(kQueries);
  std::vector<double> out(kQueries);
  int m = kQueries;
  for (auto _ : state) {
    interpcopR(x.data(), y.data(), y_index.data(), &k, u.data(), v.data(), &m, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(BM_InterpcopR)
    ->ArgName("K")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
