// What the routine benchmarks share: reproducible random data and a quiet
// standard output for routines that write a console line on every call.
#ifndef TARPO_BENCH_BENCHMARK_SUPPORT_H
#define TARPO_BENCH_BENCHMARK_SUPPORT_H

#include <algorithm>
#include <iostream>
#include <numeric>
#include <random>
#include <streambuf>
#include <vector>

namespace tarpo::bench {

inline std::mt19937_64& random_engine() {
  static std::mt19937_64 engine(20261221);
  return engine;
}

inline std::vector<double> uniform(std::size_t n, double lo = 0.0, double hi = 1.0) {
  std::uniform_real_distribution<double> draw(lo, hi);
  std::vector<double> values(n);
  for (double& value : values) value = draw(random_engine());
  return values;
}

inline std::vector<double> sorted_uniform(std::size_t n) {
  std::vector<double> values = uniform(n);
  std::sort(values.begin(), values.end());
  return values;
}

inline std::vector<int> permutation(std::size_t n) {
  std::vector<int> ranks(n);
  std::iota(ranks.begin(), ranks.end(), 0);
  std::shuffle(ranks.begin(), ranks.end(), random_engine());
  return ranks;
}

// While alive, whatever the library writes through std::cout is dropped; the
// benchmark reporter, which also writes there, runs after it is gone.
class QuietStdout {
 public:
  QuietStdout() : saved_(std::cout.rdbuf(&null_)) {}
  ~QuietStdout() { std::cout.rdbuf(saved_); }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
  } null_;
  std::streambuf* saved_;
};

}  // namespace tarpo::bench

#endif  // TARPO_BENCH_BENCHMARK_SUPPORT_H
