// Every workload routine from 8 threads at once, each asking for threads of
// its own, compared bit for bit with single-threaded results; every third run
// is stopped by its progress callback, and invalid calls are mixed in.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tarpo.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 6;

std::atomic<int> failures{0};
std::atomic<int> messages{0};

void check(bool ok, const char* what, int index) {
  if (!ok) {
    std::fprintf(stderr, "thread %d: %s\n", index, what);
    ++failures;
  }
}

void count_message(const char*, void*) { ++messages; }

int stop_soon(double, void* context) { return ++*static_cast<int*>(context) >= 1 ? 1 : 0; }

struct Workload {
  explicit Workload(int index) {
    const int n = 60000 + 1000 * index;
    for (int i = 0; i < n; ++i) {
      const double a = std::fmod(i * 0.6180339887 + index * 0.1, 1.0);
      const double b = std::fmod(i * 0.4142135623, 1.0);
      x.push_back(std::floor(a * 50));
      y.push_back(a + b);
      u.push_back(0.01 + 0.98 * b);
      v.push_back(0.01 + 0.98 * a);
      t.push_back(0.005 + 0.99 * std::fmod(a + b, 1.0));
    }
    matrix = x;
    matrix.insert(matrix.end(), y.begin(), y.end());
    matrix.insert(matrix.end(), u.begin(), u.end());
  }

  // All outputs of one run, concatenated; the statuses in `statuses`.
  std::vector<double> run(const tarpo_run_options* options, std::vector<int>& statuses) const {
    const auto n = static_cast<int64_t>(x.size());
    std::vector<double> out(1 + 9 + 7 * n, 0.0);
    double* o = out.data();
    statuses.clear();
    statuses.push_back(tarpo_correlation(TARPO_KENDALL_TAU_B, n, x.data(), y.data(), o, options));
    statuses.push_back(
        tarpo_correlation_matrix(TARPO_SPEARMAN_RHO, n, 3, matrix.data(), o + 1, options));
    o += 10;
    statuses.push_back(
        tarpo_nested_gumbel_draws(n, t.data(), u.data(), v.data(), 2, 6, o, nullptr, options));
    statuses.push_back(
        tarpo_generator_values(TARPO_PHI_PRIME_BB1, n, u.data(), 1.5, 2, o + n, options));
    statuses.push_back(tarpo_kernel_values(TARPO_KERNEL_GAUSSIAN, n, y.data(), o + 2 * n, options));
    statuses.push_back(tarpo_cond_b6_prob_values(n, u.data(), v.data(), t.data(), 2, 6, o + 3 * n,
                                                 nullptr, options));
    return out;
  }

  std::vector<double> x, y, u, v, t, matrix;
};

}  // namespace

int main() {
  tarpo_set_error_handler(count_message, nullptr);
  std::vector<Workload> workloads;
  std::vector<std::vector<double>> expected;
  for (int i = 0; i < kThreads; ++i) {
    workloads.emplace_back(i);
    std::vector<int> statuses;
    expected.push_back(workloads.back().run(nullptr, statuses));
    for (int s : statuses) check(s == TARPO_OK, "single-threaded run failed", i);
  }
  std::vector<std::thread> threads;
  std::atomic<int> stopped{0};
  for (int index = 0; index < kThreads; ++index) {
    threads.emplace_back([&, index] {
      const Workload& w = workloads[index];
      for (int round = 0; round < kRounds; ++round) {
        tarpo_run_options options = TARPO_RUN_OPTIONS_INIT;
        options.threads = 1 + (index + round) % 3;
        int calls = 0;
        const bool stop = (index + round) % 3 == 0;
        if (stop) {
          options.progress = stop_soon;
          options.progress_context = &calls;
        }
        std::vector<int> statuses;
        const std::vector<double> got = w.run(&options, statuses);
        if (stop) {
          for (int s : statuses) check(s == TARPO_OK || s == TARPO_STOPPED, "bad status", index);
          for (int s : statuses) stopped += s == TARPO_STOPPED;
        } else {
          for (int s : statuses) check(s == TARPO_OK, "run failed", index);
          check(std::memcmp(got.data(), expected[index].data(), got.size() * sizeof(double)) == 0,
                "results differ from the single-threaded run", index);
        }
        double r;
        check(tarpo_correlation(TARPO_SPEARMAN_RHO, -1, nullptr, nullptr, &r, &options) ==
                  TARPO_INVALID_ARGUMENT,
              "invalid call accepted", index);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  check(messages.load() == kThreads * kRounds, "one message per invalid call", -1);
  check(stopped.load() > 0, "no run was stopped", -1);
  tarpo_set_error_handler(nullptr, nullptr);
  std::printf("%d stopped calls, %d messages, %d failures\n", stopped.load(), messages.load(),
              failures.load());
  return failures.load() == 0 ? 0 : 1;
}
