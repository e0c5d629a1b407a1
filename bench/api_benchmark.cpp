// The workload API: tau-b and rho of raw data at 10^6 points, the 5-column
// tau-b matrix at 10^4 rows, the matrix form's thread scaling, the array value
// routines and the bracketed draws.  Peers (SciPy, R's cor(), NumPy) are timed
// by bench/peers.py and by hand; each row here states its thread count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "benchmark_support.h"
#include "tarpo.h"

namespace {

tarpo_run_options on_threads(std::int64_t threads) {
  tarpo_run_options options = TARPO_RUN_OPTIONS_INIT;
  options.threads = threads;
  return options;
}

// y depends on x, so that the merge sort has work of every kind.
struct Pair {
  std::vector<double> x, y;
  explicit Pair(std::size_t n) : x(tarpo::bench::uniform(n)), y(tarpo::bench::uniform(n)) {
    for (std::size_t i = 0; i < n; ++i) y[i] += x[i];
  }
};

// On the caller's thread only: the peer it is set against (scipy.stats) uses one.
void correlation(benchmark::State& state, int method) {
  const auto n = static_cast<std::int64_t>(state.range(0));
  const Pair data(static_cast<std::size_t>(n));
  const tarpo_run_options options = on_threads(1);
  double r = 0;
  for (auto _ : state) {
    tarpo_correlation(method, n, data.x.data(), data.y.data(), &r, &options);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_api_tau_b(benchmark::State& state) { correlation(state, TARPO_KENDALL_TAU_B); }
void BM_api_spearman(benchmark::State& state) { correlation(state, TARPO_SPEARMAN_RHO); }
BENCHMARK(BM_api_tau_b)->ArgName("n")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_api_spearman)->ArgName("n")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_api_tau_b_matrix(benchmark::State& state) {
  const auto rows = static_cast<std::int64_t>(state.range(0));
  const auto columns = static_cast<std::int64_t>(state.range(1));
  const tarpo_run_options options = on_threads(state.range(2));
  const std::vector<double> data = tarpo::bench::uniform(static_cast<std::size_t>(rows * columns));
  std::vector<double> result(static_cast<std::size_t>(columns * columns));
  for (auto _ : state) {
    tarpo_correlation_matrix(TARPO_KENDALL_TAU_B, rows, columns, data.data(), result.data(),
                             &options);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_api_tau_b_matrix)
    ->ArgNames({"rows", "columns", "threads"})
    ->Args({10000, 5, 1})
    ->Args({100000, 16, 1})
    ->Args({100000, 16, 2})
    ->Args({100000, 16, 4})
    ->Args({100000, 16, 8})
    ->Args({100000, 16, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_api_phi_prime_gumbel(benchmark::State& state) {
  const auto n = static_cast<std::int64_t>(state.range(0));
  const tarpo_run_options options = on_threads(state.range(1));
  const std::vector<double> t = tarpo::bench::uniform(static_cast<std::size_t>(n));
  std::vector<double> out(t.size());
  for (auto _ : state) {
    tarpo_generator_values(TARPO_PHI_PRIME_GUMBEL, n, t.data(), 2.5, 0, out.data(), &options);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_api_phi_prime_gumbel)
    ->ArgNames({"n", "threads"})
    ->Args({1000000, 1})
    ->Args({1000000, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The other value routines with a lane form, on one thread, as the peers
// compare them: the Gumbel second derivative and Kendall function (delta
// 2.5), BB1, BB6 and BB7 (delta 1.5, theta 2), and kernel 4.
void BM_api_generator_values(benchmark::State& state) {
  const auto function = static_cast<int>(state.range(0));
  const auto n = static_cast<std::int64_t>(state.range(1));
  const tarpo_run_options options = on_threads(1);
  const std::vector<double> t = tarpo::bench::uniform(static_cast<std::size_t>(n));
  std::vector<double> out(t.size());
  const double delta = function >= TARPO_PHI_PRIME_GUMBEL ? 2.5 : 1.5;
  for (auto _ : state) {
    tarpo_generator_values(function, n, t.data(), delta, 2, out.data(), &options);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_api_generator_values)
    ->ArgNames({"function", "n"})
    ->Args({TARPO_PHI_PRIME_PRIME_GUMBEL, 1000000})
    ->Args({TARPO_KC_GUMBEL, 1000000})
    ->Args({TARPO_PHI_PRIME_BB1, 1000000})
    ->Args({TARPO_PHI_PRIME_BB6, 1000000})
    ->Args({TARPO_PHI_PRIME_BB7, 1000000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_api_kernel_values(benchmark::State& state) {
  const auto kernel = static_cast<int>(state.range(0));
  const auto n = static_cast<std::int64_t>(state.range(1));
  const tarpo_run_options options = on_threads(1);
  const std::vector<double> x = tarpo::bench::uniform(static_cast<std::size_t>(n));
  std::vector<double> out(x.size());
  for (auto _ : state) {
    tarpo_kernel_values(kernel, n, x.data(), out.data(), &options);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_api_kernel_values)
    ->ArgNames({"kernel", "n"})
    ->Args({TARPO_KERNEL_EPANECHNIKOV, 1000000})
    ->Args({TARPO_KERNEL_GAUSSIAN, 1000000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The scalar routine in a loop of the caller's: the floor the array form is
// measured against (a foreign call per element costs far more).
void BM_api_phi_prime_gumbel_scalar_loop(benchmark::State& state) {
  const std::vector<double> t = tarpo::bench::uniform(static_cast<std::size_t>(state.range(0)));
  std::vector<double> out(t.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < t.size(); ++i) out[i] = PhiPrimeGumbel(t[i], 2.5);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_api_phi_prime_gumbel_scalar_loop)
    ->ArgName("n")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_api_nested_gumbel_draws(benchmark::State& state) {
  const auto n = static_cast<std::int64_t>(state.range(0));
  const tarpo_run_options options = on_threads(state.range(1));
  const std::vector<double> targets = tarpo::bench::uniform(static_cast<std::size_t>(n));
  const std::vector<double> u = tarpo::bench::uniform(static_cast<std::size_t>(n));
  const std::vector<double> v = tarpo::bench::uniform(static_cast<std::size_t>(n));
  std::vector<double> w(targets.size());
  for (auto _ : state) {
    tarpo_nested_gumbel_draws(n, targets.data(), u.data(), v.data(), 2, 6, w.data(), nullptr,
                              &options);
    benchmark::DoNotOptimize(w.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_api_nested_gumbel_draws)
    ->ArgNames({"n", "threads"})
    ->Args({1000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// C_n at m = n query points by the sweep, and by the O(n m) count of the
// definition at a size where that finishes.
void BM_api_empirical_copula(benchmark::State& state) {
  const auto n = static_cast<std::int64_t>(state.range(0));
  const Pair sample(static_cast<std::size_t>(n));
  const std::vector<double> u = tarpo::bench::uniform(static_cast<std::size_t>(n));
  const std::vector<double> v = tarpo::bench::uniform(static_cast<std::size_t>(n));
  std::vector<double> c(u.size());
  for (auto _ : state) {
    tarpo_empirical_copula(n, sample.x.data(), sample.y.data(), n, u.data(), v.data(),
                           TARPO_COPULA_STEP, c.data(), nullptr);
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_api_empirical_copula)
    ->ArgName("n")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_api_empirical_copula_direct_count(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Pair sample(n);
  std::vector<double> pu(n), pv(n);
  tarpo_pseudo_observations(static_cast<std::int64_t>(n), sample.x.data(), pu.data(), nullptr);
  tarpo_pseudo_observations(static_cast<std::int64_t>(n), sample.y.data(), pv.data(), nullptr);
  const std::vector<double> u = tarpo::bench::uniform(n);
  const std::vector<double> v = tarpo::bench::uniform(n);
  std::vector<double> c(n);
  for (auto _ : state) {
    for (std::size_t q = 0; q < n; ++q) {
      std::int64_t count = 0;
      for (std::size_t k = 0; k < n; ++k) count += pu[k] <= u[q] && pv[k] <= v[q];
      c[q] = static_cast<double>(count) / static_cast<double>(n);
    }
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_api_empirical_copula_direct_count)
    ->ArgName("n")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
