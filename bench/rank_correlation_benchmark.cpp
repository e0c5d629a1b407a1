// rho_EC and tau_EC on random permutations; tau_EC beside the pairwise count
// of its definition at the sizes where that finishes.
#include <benchmark/benchmark.h>

#include "benchmark_support.h"
#include "empirical/rank_correlation.h"
#include "tarpo.h"

namespace {

using tarpo::bench::permutation;

void BM_TauEC(benchmark::State& state) {
  const auto ranks = permutation(static_cast<std::size_t>(state.range(0)));
  const int n = static_cast<int>(ranks.size());
  double tau = 0;
  tarpo::bench::QuietStdout quiet;
  for (auto _ : state) {
    tau_EC(nullptr, nullptr, ranks.data(), &n, &tau);
    benchmark::DoNotOptimize(tau);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_TauPairwiseLoop(benchmark::State& state) {
  const auto ranks = permutation(static_cast<std::size_t>(state.range(0)));
  const int n = static_cast<int>(ranks.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarpo::empirical::kendall_score_pairwise(ranks.data(), n));
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_RhoEC(benchmark::State& state) {
  const auto ranks = permutation(static_cast<std::size_t>(state.range(0)));
  const int n = static_cast<int>(ranks.size());
  double rho = 0;
  tarpo::bench::QuietStdout quiet;
  for (auto _ : state) {
    rho_EC(nullptr, nullptr, ranks.data(), &n, &rho);
    benchmark::DoNotOptimize(rho);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_TauEC)
    ->ArgName("n")
    ->RangeMultiplier(10)
    ->Range(1000, 10000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TauPairwiseLoop)->ArgName("n")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RhoEC)->ArgName("n")->Arg(1000)->Arg(5000)->Arg(20000)->Arg(23079)->Unit(
    benchmark::kMicrosecond);

}  // namespace
