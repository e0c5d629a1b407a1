// kreg's Nadaraya-Watson sweep against the plain in-order loop it must equal:
// nDesign = nEval = 10^4 in nDims = 3, pairs per second as the rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "frame/array2d.h"
#include "frame/array_error.h"
#include "kernel/kernel_catalogue.h"
#include "kernel/nadaraya_watson.h"
#include "tarpo.h"

namespace {

constexpr int kPoints = 10000;
constexpr int kDims = 3;

struct Data {
  tarpo::frame::Array2D<double> design{kPoints, kDims};
  tarpo::frame::Array2D<double> eval{kPoints, kDims};
  std::vector<double> responses = std::vector<double>(kPoints);
  std::vector<double> estimates = std::vector<double>(kPoints);
  Data() {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < kPoints; ++i) {
      for (int k = 0; k < kDims; ++k) {
        design(i, k) = unit(random);
        eval(i, k) = unit(random);
      }
      responses[static_cast<std::size_t>(i)] = unit(random);
    }
  }
};

Data& data() {
  static Data shared;
  return shared;
}

// Bandwidths that give every evaluation point a nonzero weight sum here.
double bandwidth_for(int code) { return code == 7 ? 0.05 : 0.5; }

using Kernel = double (*)(double);
Kernel kernel_of(int code) {
  static const Kernel kernels[] = {kernel1, kernel2, kernel3, kernel4, kernel5, kernel6, kernel7};
  return kernels[code - 1];
}

// The straightforward loop: checked element access, the kernel through a
// pointer chosen once, one evaluation point after the other.
void plain_loop(Data& d, int code, double bandwidth) {
  const Kernel kernel = kernel_of(code);
  for (int j = 0; j < kPoints; ++j) {
    double weight_sum = 0.0;
    double weighted_sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
      double squared = 0.0;
      for (int k = 0; k < kDims; ++k) {
        const double difference = d.design(i, k) - d.eval(j, k);
        squared += difference * difference;
      }
      const double weight = kernel((code <= 3 ? std::sqrt(squared) : squared) / bandwidth);
      weighted_sum += weight * d.responses[static_cast<std::size_t>(i)];
      weight_sum += weight;
    }
    if (weight_sum == 0.0) tarpo::frame::fail("Division by zero in the kernel computation. \n");
    d.estimates[static_cast<std::size_t>(j)] = weighted_sum / weight_sum;
  }
}

// A stronger scalar baseline: the same in-order loop with the kernel inlined
// and the matrices read through row pointers.
template <double (*kKernel)(double), bool kSquared>
void inlined_loop(Data& d, double bandwidth) {
  for (int j = 0; j < kPoints; ++j) {
    const double* e = d.eval.row(j);
    double weight_sum = 0.0;
    double weighted_sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
      const double* x = d.design.row(i);
      double squared = 0.0;
      for (int k = 0; k < kDims; ++k) {
        const double difference = x[k] - e[k];
        squared += difference * difference;
      }
      const double weight = kKernel((kSquared ? squared : std::sqrt(squared)) / bandwidth);
      weighted_sum += weight * d.responses[static_cast<std::size_t>(i)];
      weight_sum += weight;
    }
    if (weight_sum == 0.0) tarpo::frame::fail("Division by zero in the kernel computation. \n");
    d.estimates[static_cast<std::size_t>(j)] = weighted_sum / weight_sum;
  }
}

void set_rate(benchmark::State& state) {
  state.counters["pairs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPoints * kPoints, benchmark::Counter::kIsRate);
}

void BM_KregPlainLoop(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  Data& d = data();
  for (auto _ : state) {
    plain_loop(d, code, bandwidth_for(code));
    benchmark::DoNotOptimize(d.estimates.data());
  }
  set_rate(state);
}

void BM_KregInlinedLoop(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  Data& d = data();
  for (auto _ : state) {
    if (code == 4) {
      inlined_loop<tarpo::kernel::epanechnikov, true>(d, bandwidth_for(code));
    } else {
      inlined_loop<tarpo::kernel::gaussian, true>(d, bandwidth_for(code));
    }
    benchmark::DoNotOptimize(d.estimates.data());
  }
  set_rate(state);
}

void BM_KregSweep(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  Data& d = data();
  std::unique_ptr<double[]> lanes(new double[tarpo::kernel::kLanes * kDims]);
  const tarpo::kernel::RegressionProblem problem{
      d.design.data(), d.responses.data(),  d.eval.data(), d.estimates.data(), kPoints, kDims,
      kPoints,         bandwidth_for(code), lanes.get()};
  for (auto _ : state) {
    tarpo::kernel::nadaraya_watson(code, problem);
    benchmark::DoNotOptimize(d.estimates.data());
  }
  set_rate(state);
}

BENCHMARK(BM_KregPlainLoop)->ArgName("kernel")->DenseRange(1, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KregInlinedLoop)->ArgName("kernel")->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KregSweep)->ArgName("kernel")->DenseRange(1, 7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
