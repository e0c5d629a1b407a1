// inverseDerivPhiBB for families 1, 6 and 8 beside a literal transcription of
// its loop (family code examined at every step, g and g' called apart).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "benchmark_support.h"
#include "literal_newton.h"
#include "tarpo.h"

namespace {

constexpr double kStepTol = 1e-10;
constexpr double kResidualTol = 1e-9;
constexpr int kMaxIter = 100;
constexpr tarpo::reference::LiteralControls kControls{kStepTol, kResidualTol, kMaxIter};

struct Family {
  int code;
  double delta;
  double theta;
};

Family family_of(std::int64_t code) {
  if (code == 1) return {1, 1.5, 2.0};
  if (code == 6) return {6, 1.5, 2.0};
  return {8, 2.0, 0.0};
}

struct Problem {
  Family family;
  std::vector<double> targets;
  std::vector<double> t;
  std::vector<int> status;
  explicit Problem(benchmark::State& state)
      : family(family_of(state.range(0))),
        t(static_cast<std::size_t>(state.range(1))),
        status(t.size()) {
    for (double solution : tarpo::bench::uniform(t.size(), 0.05, 0.95)) {
      double g = 0;
      double slope = 0;
      tarpo::reference::literal_pair(family.code, solution, family.delta, family.theta, g, slope);
      targets.push_back(g);
    }
  }
  int count() const { return static_cast<int>(targets.size()); }
};

void BM_InverseDerivPhiBB(benchmark::State& state) {
  Problem p(state);
  const int count = p.count();
  const double step_tol = kStepTol;
  const double residual_tol = kResidualTol;
  const int max_iter = kMaxIter;
  for (auto _ : state) {
    inverseDerivPhiBB(p.targets.data(), &count, &p.family.delta, &p.family.theta, p.t.data(),
                      &p.family.code, &step_tol, &residual_tol, &max_iter, p.status.data());
    benchmark::DoNotOptimize(p.t.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_InverseDerivPhiBBLiteral(benchmark::State& state) {
  Problem p(state);
  for (auto _ : state) {
    tarpo::reference::literal_inversion(p.targets.data(), p.count(), p.family.delta, p.family.theta,
                                        p.family.code, kControls, p.t.data(), p.status.data());
    benchmark::DoNotOptimize(p.t.data());
  }
  state.SetItemsProcessed(state.iterations() * p.count());
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"family", "n"});
  for (int family : {1, 6, 8}) {
    for (int n : {1000, 10000, 100000}) b->Args({family, n});
  }
}

BENCHMARK(BM_InverseDerivPhiBB)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InverseDerivPhiBBLiteral)->Apply(sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
