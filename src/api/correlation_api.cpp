// tarpo_correlation and tarpo_correlation_matrix: columns are ranked once each,
// then every pair is one chunk.
#include <cstdint>
#include <limits>
#include <vector>

#include "api/checkpoint_poll.h"
#include "api/parallel.h"
#include "api/status_guard.h"
#include "empirical/raw_rank_correlation.h"
#include "tarpo.h"

namespace tarpo::api {
namespace {

using empirical::Ranked_column;

// Ranks and counts are 32-bit and pair counts must fit in 64 bits.
constexpr std::int64_t kMaxRows = 4294967295;

void check_method(const char* routine, int method) {
  if (method != TARPO_KENDALL_TAU_B && method != TARPO_KENDALL_TAU_A &&
      method != TARPO_SPEARMAN_RHO) {
    invalid(routine, "method",
            "must be TARPO_KENDALL_TAU_B, TARPO_KENDALL_TAU_A or TARPO_SPEARMAN_RHO");
  }
}

void check_rows(const char* routine, std::int64_t n) {
  require_count(routine, "n", n);
  if (n > kMaxRows) invalid(routine, "n", "must be at most 4294967295");
}

double coefficient(int method, const Ranked_column& x, const Ranked_column& y,
                   const double* y_values, std::int64_t n, empirical::Pair_scratch& scratch,
                   const empirical::Poll& poll) {
  if (x.has_nan || y.has_nan) return std::numeric_limits<double>::quiet_NaN();
  if (method == TARPO_SPEARMAN_RHO) return empirical::spearman_rho(x, y, n, poll);
  return empirical::kendall_tau(empirical::kendall_counts(x, y, y_values, n, scratch, poll),
                                method == TARPO_KENDALL_TAU_A);
}

// The coefficients of the column pairs (first[k], second[k]) into out[k].
void correlations(const Run_settings& settings, int method, std::int64_t n,
                  const std::vector<const double*>& columns, const std::vector<std::int64_t>& first,
                  const std::vector<std::int64_t>& second, std::vector<double>& out) {
  const auto p = static_cast<std::int64_t>(columns.size());
  const auto pairs = static_cast<std::int64_t>(first.size());
  std::vector<Ranked_column> ranked(columns.size());
  // Kendall's tau sorts only its first variable; the second is ranked only when
  // that needs no sort.
  std::vector<empirical::Ranking> detail(columns.size(), empirical::Ranking::dense);
  if (method != TARPO_SPEARMAN_RHO) {
    for (auto& d : detail) d = empirical::Ranking::dense_if_few;
    for (const std::int64_t c : first) detail[c] = empirical::Ranking::order;
  }
  Run_settings ranking = settings;
  ranking.progress_span = static_cast<double>(p) / static_cast<double>(p + pairs);
  auto rank = [&](std::int64_t c, Checkpoint& checkpoint) {
    empirical::rank_column(columns[c], n, ranked[c], poll_of(checkpoint), detail[c]);
  };
  parallel_for(ranking, p, rank);
  Run_settings pairing = settings;
  pairing.progress_start = ranking.progress_span;
  pairing.progress_span = 1 - ranking.progress_span;
  auto pair = [&](std::int64_t k, Checkpoint& checkpoint) {
    empirical::Pair_scratch scratch;
    out[k] = coefficient(method, ranked[first[k]], ranked[second[k]], columns[second[k]], n,
                         scratch, poll_of(checkpoint));
  };
  parallel_for(pairing, pairs, pair);
}

}  // namespace
}  // namespace tarpo::api

extern "C" tarpo_status tarpo_correlation(int method, int64_t n, const double* x, const double* y,
                                          double* result, const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_correlation";
    const Run_settings settings = read_options(kRoutine, options);
    check_method(kRoutine, method);
    check_rows(kRoutine, n);
    require_array(kRoutine, "x", x, n);
    require_array(kRoutine, "y", y, n);
    require_array(kRoutine, "result", result, 1);
    std::vector<double> out(1);
    correlations(settings, method, n, {x, y}, {0}, {1}, out);
    *result = out[0];
  });
}

extern "C" tarpo_status tarpo_correlation_matrix(int method, int64_t n, int64_t p,
                                                 const double* data, double* result,
                                                 const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_correlation_matrix";
    const Run_settings settings = read_options(kRoutine, options);
    check_method(kRoutine, method);
    check_rows(kRoutine, n);
    require_count(kRoutine, "p", p);
    // n p and p p must be addressable.
    if (p > 0 && (n > std::numeric_limits<std::int64_t>::max() / p || p > 3037000499)) {
      invalid(kRoutine, "p", "is too large for n p and p p elements to be addressed");
    }
    require_array(kRoutine, "data", data, n * p);
    require_array(kRoutine, "result", result, p);
    if (p == 0) return;
    const auto data_begin = reinterpret_cast<std::uintptr_t>(data);
    const auto result_begin = reinterpret_cast<std::uintptr_t>(result);
    const auto data_end = data_begin + static_cast<std::uintptr_t>(n * p) * sizeof(double);
    const auto result_end = result_begin + static_cast<std::uintptr_t>(p * p) * sizeof(double);
    if (n > 0 && data_begin < result_end && result_begin < data_end) {
      invalid(kRoutine, "result", "must not overlap data");
    }
    std::vector<const double*> columns(static_cast<std::size_t>(p));
    for (std::int64_t j = 0; j < p; ++j) columns[j] = data + j * n;
    std::vector<std::int64_t> first;
    std::vector<std::int64_t> second;
    for (std::int64_t j = 0; j < p; ++j) {
      for (std::int64_t i = 0; i <= j; ++i) {
        first.push_back(i);
        second.push_back(j);
      }
    }
    std::vector<double> out(first.size());
    correlations(settings, method, n, columns, first, second, out);
    for (std::size_t k = 0; k < out.size(); ++k) {
      result[first[k] + second[k] * p] = out[k];
      result[second[k] + first[k] * p] = out[k];
    }
  });
}
