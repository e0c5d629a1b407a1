// The empirical copula of raw data: pseudo-observations, C_n and its bilinear
// extension at query points, and C_n at the sample points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "api/checkpoint_poll.h"
#include "api/parallel.h"
#include "api/status_guard.h"
#include "empirical/raw_empirical_copula.h"
#include "empirical/raw_rank_correlation.h"
#include "tarpo.h"

namespace tarpo::api {
namespace {

using empirical::Ranked_column;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMaxRows = 4294967295;

void check_rows(const char* routine, std::int64_t n) {
  require_count(routine, "n", n);
  if (n > kMaxRows) invalid(routine, "n", "must be at most 4294967295");
}

// The pseudo-observations of both variables, or false when either has a NaN.
bool pseudo_pair(const Run_settings& settings, std::int64_t n, const double* x, const double* y,
                 std::vector<double>& u, std::vector<double>& v) {
  Ranked_column ranked[2];
  const double* columns[2] = {x, y};
  std::vector<double>* outputs[2] = {&u, &v};
  Run_settings ranking = settings;
  ranking.progress_span = 0.5;
  auto rank = [&](std::int64_t c, Checkpoint& checkpoint) {
    empirical::rank_column(columns[c], n, ranked[c], poll_of(checkpoint));
    if (ranked[c].has_nan) return;
    outputs[c]->resize(static_cast<std::size_t>(n));
    empirical::pseudo_observations(ranked[c], n, outputs[c]->data());
  };
  parallel_for(ranking, 2, rank);
  return !ranked[0].has_nan && !ranked[1].has_nan;
}

// counts of the points (qu, qv) in one chunk of the second half of the work.
void counts_at(const Run_settings& settings, const std::vector<double>& u,
               const std::vector<double>& v, const std::vector<double>& qu,
               const std::vector<double>& qv, std::vector<std::int64_t>& counts) {
  Run_settings counting = settings;
  counting.progress_start = 0.5;
  counting.progress_span = 0.5;
  counts.resize(qu.size());
  auto count = [&](std::int64_t, Checkpoint& checkpoint) {
    empirical::dominance_counts(u.data(), v.data(), static_cast<std::int64_t>(u.size()), qu.data(),
                                qv.data(), static_cast<std::int64_t>(qu.size()), counts.data(),
                                poll_of(checkpoint));
  };
  parallel_for(counting, 1, count);
}

// The node below a coordinate of the bilinear extension and the weight of the
// node above it; coordinates outside [0, 1] are moved to its ends.
struct Cell {
  std::int64_t below;
  double weight_above;
};

Cell cell_of(double t, std::int64_t n) {
  if (std::isnan(t)) return {0, 0};  // its result is NaN; any node will do
  const double s = std::clamp(t, 0.0, 1.0) * static_cast<double>(n);
  const auto below = std::min(static_cast<std::int64_t>(std::floor(s)), n);
  return {below, below == n ? 0.0 : s - static_cast<double>(below)};
}

}  // namespace
}  // namespace tarpo::api

extern "C" tarpo_status tarpo_pseudo_observations(int64_t n, const double* x, double* u,
                                                  const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_pseudo_observations";
    const Run_settings settings = read_options(kRoutine, options);
    check_rows(kRoutine, n);
    require_array(kRoutine, "x", x, n);
    require_array(kRoutine, "u", u, n);
    Ranked_column ranked;
    auto rank = [&](std::int64_t, Checkpoint& checkpoint) {
      tarpo::empirical::rank_column(x, n, ranked, poll_of(checkpoint));
    };
    parallel_for(settings, 1, rank);
    if (ranked.has_nan) {
      std::fill(u, u + n, kNaN);
    } else {
      tarpo::empirical::pseudo_observations(ranked, n, u);
    }
  });
}

extern "C" tarpo_status tarpo_empirical_copula(int64_t n, const double* x, const double* y,
                                               int64_t m, const double* u, const double* v,
                                               int extension, double* c,
                                               const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_empirical_copula";
    const Run_settings settings = read_options(kRoutine, options);
    check_rows(kRoutine, n);
    require_count(kRoutine, "m", m);
    require_array(kRoutine, "x", x, n);
    require_array(kRoutine, "y", y, n);
    require_array(kRoutine, "u", u, m);
    require_array(kRoutine, "v", v, m);
    require_array(kRoutine, "c", c, m);
    if (extension != TARPO_COPULA_STEP && extension != TARPO_COPULA_BILINEAR) {
      invalid(kRoutine, "extension", "must be TARPO_COPULA_STEP or TARPO_COPULA_BILINEAR");
    }
    std::vector<double> pu, pv;
    if (n == 0 || !pseudo_pair(settings, n, x, y, pu, pv)) {
      std::fill(c, c + m, kNaN);
      return;
    }
    const auto count = static_cast<std::size_t>(m);
    const double scale = static_cast<double>(n);
    std::vector<double> qu, qv;
    std::vector<std::int64_t> counts;
    if (extension == TARPO_COPULA_STEP) {
      qu.assign(u, u + m);
      qv.assign(v, v + m);
      counts_at(settings, pu, pv, qu, qv, counts);
      for (std::size_t q = 0; q < count; ++q) {
        c[q] = std::isnan(u[q]) || std::isnan(v[q]) ? kNaN : static_cast<double>(counts[q]) / scale;
      }
      return;
    }
    // Four nodes (i/n, j/n) a query: below-below, above-below, below-above, above-above.
    qu.resize(4 * count);
    qv.resize(4 * count);
    for (std::size_t q = 0; q < count; ++q) {
      const Cell a = cell_of(u[q], n);
      const Cell b = cell_of(v[q], n);
      const double nodes_u[2] = {static_cast<double>(a.below) / scale,
                                 static_cast<double>(std::min(a.below + 1, n)) / scale};
      const double nodes_v[2] = {static_cast<double>(b.below) / scale,
                                 static_cast<double>(std::min(b.below + 1, n)) / scale};
      for (int k = 0; k < 4; ++k) {
        qu[4 * q + k] = nodes_u[k & 1];
        qv[4 * q + k] = nodes_v[k >> 1];
      }
    }
    counts_at(settings, pu, pv, qu, qv, counts);
    for (std::size_t q = 0; q < count; ++q) {
      if (std::isnan(u[q]) || std::isnan(v[q])) {
        c[q] = kNaN;
        continue;
      }
      const double a = cell_of(u[q], n).weight_above;
      const double b = cell_of(v[q], n).weight_above;
      double node[4];
      for (int k = 0; k < 4; ++k) node[k] = static_cast<double>(counts[4 * q + k]) / scale;
      c[q] = (1 - a) * (1 - b) * node[0] + a * (1 - b) * node[1] + (1 - a) * b * node[2] +
             a * b * node[3];
    }
  });
}

extern "C" tarpo_status tarpo_empirical_copula_at_sample(int64_t n, const double* x,
                                                         const double* y, double* w,
                                                         const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_empirical_copula_at_sample";
    const Run_settings settings = read_options(kRoutine, options);
    check_rows(kRoutine, n);
    require_array(kRoutine, "x", x, n);
    require_array(kRoutine, "y", y, n);
    require_array(kRoutine, "w", w, n);
    std::vector<double> pu, pv;
    if (n == 0) return;
    if (!pseudo_pair(settings, n, x, y, pu, pv)) {
      std::fill(w, w + n, kNaN);
      return;
    }
    std::vector<std::int64_t> counts;
    counts_at(settings, pu, pv, pu, pv, counts);
    for (std::int64_t k = 0; k < n; ++k)
      w[k] = static_cast<double>(counts[k]) / static_cast<double>(n);
  });
}
