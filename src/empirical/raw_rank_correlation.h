// Kendall's tau and Spearman's rho of raw samples: exact 64-bit pair counts in
// O(n log n), for samples of up to 2^32 - 1 points.
#ifndef TARPO_EMPIRICAL_RAW_RANK_CORRELATION_H
#define TARPO_EMPIRICAL_RAW_RANK_CORRELATION_H

#include <cstdint>
#include <vector>

namespace tarpo::empirical {

// Called every few thousand elements of work; may throw to abandon it.
struct Poll {
  void (*call)(void* context);
  void* context;
  void operator()() const { call(context); }
};

// One sample variable, ranked: what every coefficient of a pair needs of it.
struct Ranked_column {
  std::vector<std::uint32_t> rank;         // dense rank of each row, from 0
  std::vector<std::uint32_t> order;        // rows by ascending value, tied rows by row
  std::vector<std::uint32_t> group_start;  // first place in `order` of each rank, then n
  std::int64_t tied_pairs = 0;             // pairs of rows with equal values
  bool has_nan = false;                    // then nothing else is filled
};

// How much of a column to fill: only `has_nan`; also order, group_start and
// tied_pairs (what Kendall's tau needs of its first variable); or everything.
// A column of few distinct values is always filled whole (it costs no sort);
// `dense_if_few` fills nothing else for the others.
enum class Ranking { nan_only, dense_if_few, order, dense };

// Ranks x[0..n).  -0.0 and 0.0 are equal.
void rank_column(const double* x, std::int64_t n, Ranked_column& column, const Poll& poll,
                 Ranking detail = Ranking::dense);

// Scratch storage of the pair counts, reused across pairs.
struct Pair_scratch {
  std::vector<std::uint64_t> values;
  std::vector<std::uint64_t> buffer;
  std::vector<std::uint32_t> ranks;
};

// Counts of Knight's algorithm over the pairs of rows: ties in x, in y and in
// both, and the exchanges of a merge sort of y taken in (x, y) order.
struct Kendall_counts {
  std::int64_t pairs;
  std::int64_t x_ties;
  std::int64_t y_ties;
  std::int64_t joint_ties;
  std::int64_t exchanges;
  std::int64_t concordant_minus_discordant() const {
    return pairs - x_ties - y_ties + joint_ties - 2 * exchanges;
  }
};

// x ranked at least to Ranking::order, y[0..n) without NaN; y_ranked is y's
// column at any detail (its dense ranks, when it has them, spare the sort).
Kendall_counts kendall_counts(const Ranked_column& x, const Ranked_column& y_ranked,
                              const double* y, std::int64_t n, Pair_scratch& scratch,
                              const Poll& poll);

// From the counts: tau-b, or tau-a when `tau_a`; NaN for n < 2 or a constant variable.
double kendall_tau(const Kendall_counts& counts, bool tau_a);

// Pearson's correlation of the average ranks (ties share the mean of their ranks).
double spearman_rho(const Ranked_column& x, const Ranked_column& y, std::int64_t n,
                    const Poll& poll);

}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_RAW_RANK_CORRELATION_H
