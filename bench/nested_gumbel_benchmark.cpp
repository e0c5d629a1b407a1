// getRandomW_B6 beside a literal transcription that calls CondB6Prob at every
// step, at 10^3 to 10^5 draws, for two parameter pairs: (1.5, 2.5) and
// (2, 6), where the Newton iteration takes more steps; and the vector draws of
// each instruction set by itself, where the processor runs it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "archimedean/nested_gumbel_lanes.h"
#include "benchmark_support.h"
#include "common/cpu_features.h"
#include "literal_newton.h"
#include "tarpo.h"

namespace {

struct Pair {
  double outer, inner;
};
constexpr Pair kPairs[] = {{1.5, 2.5}, {2, 6}};
constexpr double kStepTol = 1e-10;
constexpr double kResidualTol = 1e-9;
constexpr int kMaxIter = 100;
constexpr tarpo::reference::LiteralControls kControls{kStepTol, kResidualTol, kMaxIter};

struct Draws {
  std::vector<double> targets;
  std::vector<double> u;
  std::vector<double> v;
  std::vector<double> w;
  std::vector<int> status;
  explicit Draws(std::size_t n)
      : targets(tarpo::bench::uniform(n)),
        u(tarpo::bench::uniform(n, 0.01, 0.99)),
        v(tarpo::bench::uniform(n, 0.01, 0.99)),
        w(n),
        status(n) {}
  int count() const { return static_cast<int>(targets.size()); }
};

void literal_draws(Draws& d, Pair p) {
  for (std::size_t i = 0; i < d.targets.size(); ++i) {
    const auto drawn =
        tarpo::reference::literal_draw(d.targets[i], d.u[i], d.v[i], p.outer, p.inner, kControls);
    d.w[i] = drawn.x;
    d.status[i] = drawn.code;
  }
}

void BM_GetRandomW_B6(benchmark::State& state) {
  Draws d(static_cast<std::size_t>(state.range(1)));
  int count = d.count();
  double outer = kPairs[state.range(0)].outer;
  double inner = kPairs[state.range(0)].inner;
  double step_tol = kStepTol;
  double residual_tol = kResidualTol;
  int max_iter = kMaxIter;
  for (auto _ : state) {
    getRandomW_B6(d.targets.data(), &count, d.u.data(), d.v.data(), &outer, &inner, d.w.data(),
                  &step_tol, &residual_tol, &max_iter, d.status.data());
    benchmark::DoNotOptimize(d.w.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_GetRandomW_B6Literal(benchmark::State& state) {
  Draws d(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    literal_draws(d, kPairs[state.range(0)]);
    benchmark::DoNotOptimize(d.w.data());
  }
  state.SetItemsProcessed(state.iterations() * d.count());
}

// 0 baseline, 1 AVX2 with FMA, 2 AVX-512.
void BM_GetRandomW_B6Variant(benchmark::State& state) {
  using tarpo::common::VectorTarget;
  const auto target = static_cast<VectorTarget>(state.range(2));
  if (!tarpo::common::processor_runs(target)) {
    state.SkipWithError("this processor does not run the variant");
    return;
  }
  const tarpo::archimedean::NestedGumbelLanes* lanes =
      &tarpo::archimedean::baseline::kNestedGumbelLanes;
#if defined(__x86_64__)
  if (target == VectorTarget::kAvx2) lanes = &tarpo::archimedean::avx2::kNestedGumbelLanes;
  if (target == VectorTarget::kAvx512) lanes = &tarpo::archimedean::avx512::kNestedGumbelLanes;
#endif
  Draws d(static_cast<std::size_t>(state.range(1)));
  const Pair p = kPairs[state.range(0)];
  const tarpo::archimedean::NewtonControls controls{kStepTol, kResidualTol, kMaxIter};
  for (auto _ : state) {
    lanes->newton_draws(d.count(), d.targets.data(), d.u.data(), d.v.data(), p.outer, p.inner,
                        controls, d.w.data(), d.status.data());
    benchmark::DoNotOptimize(d.w.data());
  }
  state.SetItemsProcessed(state.iterations() * d.count());
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"pair", "n"});
  for (int pair : {0, 1}) {
    for (int n : {1000, 10000, 100000}) b->Args({pair, n});
  }
}

BENCHMARK(BM_GetRandomW_B6)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetRandomW_B6Literal)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetRandomW_B6Variant)
    ->ArgNames({"pair", "n", "set"})
    ->ArgsProduct({{0, 1}, {100000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
