#include "empirical/raw_rank_correlation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "empirical/merge_count.h"

namespace tarpo::empirical {
namespace {

constexpr std::int64_t kPollEvery = 1 << 16;
// Blocks of order keys counted directly before merging: the direct count is
// quadratic and, on 64-bit keys, scalar.
constexpr std::size_t kKeyBlock = 8;
// How far ahead the gather of y in x order asks for its rows.
constexpr std::size_t kPrefetch = 16;

// An unsigned key in the order of the doubles: negative values have every bit
// flipped, the others only the sign bit.  Zero of either sign maps to one key.
std::uint64_t order_key(double x) {
  if (x == 0) x = 0.0;
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

std::int64_t pairs_of(std::int64_t t) { return t % 2 == 0 ? t / 2 * (t - 1) : (t - 1) / 2 * t; }

constexpr int kBits = 8;
constexpr int kPasses = 8;
constexpr std::size_t kBuckets = std::size_t{1} << kBits;
using Digit_counts = std::array<std::array<std::uint32_t, kBuckets>, kPasses>;

void count_digits(std::uint64_t key, Digit_counts& counts) {
  for (int p = 0; p < kPasses; ++p) ++counts[p][(key >> (p * kBits)) & (kBuckets - 1)];
}

// One pass of the radix sort over elements [begin, end): each goes to the next
// place of its digit's bucket.
void scatter(const std::uint64_t* __restrict keys, const std::uint32_t* __restrict rows,
             std::uint64_t* __restrict to_keys, std::uint32_t* __restrict to_rows,
             std::uint32_t* __restrict place, int shift, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint64_t k = keys[i];
    const std::uint32_t to = place[(k >> shift) & (kBuckets - 1)]++;
    to_keys[to] = k;
    to_rows[to] = rows[i];
  }
}

// Stable least-significant-digit radix sort of (key, row) by key, 8 bits a
// pass (256 buckets keep the scattered writes in cache), from the digit counts
// of the keys; a pass in which every key has the same digit is skipped.
// `keys` and `other_keys` hold n keys each; the sorted keys end in `keys`.
void sort_by_key(std::unique_ptr<std::uint64_t[]>& keys,
                 std::unique_ptr<std::uint64_t[]>& other_keys, std::vector<std::uint32_t>& rows,
                 std::size_t n, Digit_counts& counts, const Poll& poll) {
  std::vector<std::uint32_t> other_rows(n);
  for (int p = 0; p < kPasses; ++p) {
    auto& c = counts[p];
    const std::uint64_t first_digit = (keys[0] >> (p * kBits)) & (kBuckets - 1);
    if (c[first_digit] == n) continue;
    std::uint32_t place = 0;
    for (std::uint32_t& bucket : c) {
      const std::uint32_t count = bucket;
      bucket = place;
      place += count;
    }
    for (std::size_t begin = 0; begin < n; begin += kPollEvery) {
      scatter(keys.get(), rows.data(), other_keys.get(), other_rows.data(), c.data(), p * kBits,
              begin, std::min(n, begin + kPollEvery));
      poll();
    }
    keys.swap(other_keys);
    rows.swap(other_rows);
  }
}

// Neumaier's compensated sum.
struct Compensated_sum {
  double sum = 0;
  double compensation = 0;
  void add(double x) {
    const double t = sum + x;
    compensation += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  double value() const { return sum + compensation; }
};

// Columns with at most this many distinct values are ranked through a hash
// table of their values instead of a sort: a few thousand distinct values is
// the common case of rounded or discrete data.
constexpr std::size_t kFewValues = 4096;

// The distinct keys of a column by open addressing, each with the number of
// its first appearance.  The table doubles at half load, so that a few
// hundred values stay in the first level of cache.
class Distinct_keys {
 public:
  // Room for every key the ranking keeps, so that the loop never allocates
  // but to double the table.
  explicit Distinct_keys(std::size_t most) {
    first_keys_.reserve(most + 1);
    resize(1024);
  }
  std::uint32_t id_of(std::uint64_t key) {
    std::size_t slot = slot_of(key);
    while (keys_[slot] != key && keys_[slot] != 0) slot = (slot + 1) & mask_;
    if (keys_[slot] != 0) return ids_[slot];
    keys_[slot] = key;
    ids_[slot] = static_cast<std::uint32_t>(first_keys_.size());
    first_keys_.push_back(key);
    if (2 * first_keys_.size() > keys_.size()) resize(2 * keys_.size());
    return static_cast<std::uint32_t>(first_keys_.size() - 1);
  }
  std::size_t size() const { return first_keys_.size(); }
  std::uint64_t key(std::uint32_t id) const { return first_keys_[id]; }

 private:
  std::size_t slot_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> shift_);
  }
  void resize(std::size_t size) {
    keys_.assign(size, 0);  // 0 is free: it would be the order key of a NaN
    ids_.assign(size, 0);
    mask_ = size - 1;
    shift_ = 64;
    for (std::size_t s = size; s > 1; s /= 2) --shift_;
    for (std::size_t id = 0; id < first_keys_.size(); ++id) {
      std::size_t slot = slot_of(first_keys_[id]);
      while (keys_[slot] != 0) slot = (slot + 1) & mask_;
      keys_[slot] = first_keys_[id];
      ids_[slot] = static_cast<std::uint32_t>(id);
    }
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint64_t> first_keys_;
  std::size_t mask_ = 0;
  int shift_ = 64;
};

// Dense ranks, order and groups from the distinct keys; false, with the
// column untouched, once more than kFewValues distinct keys appear.  The
// fields filled are exactly those of the sort: ranks and groups depend on the
// values alone, and `order` lists tied rows by row.
bool rank_few_values(const double* x, std::size_t n, Ranked_column& column, const Poll& poll) {
  Distinct_keys distinct_keys(kFewValues);
  // Left uninitialised: a column of many values gives up after a few pages.
  std::unique_ptr<std::uint32_t[]> id_of_row(new std::uint32_t[n]);
  std::vector<std::uint32_t> id_count;
  id_count.reserve(kFewValues);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t id = distinct_keys.id_of(order_key(x[i]));
    if (id == id_count.size()) {
      if (id == kFewValues) return false;
      id_count.push_back(0);
    }
    ++id_count[id];
    id_of_row[i] = id;
    if ((i + 1) % kPollEvery == 0) poll();
  }
  const std::size_t distinct = distinct_keys.size();
  std::vector<std::uint32_t> ids(distinct);
  for (std::size_t id = 0; id < distinct; ++id) ids[id] = static_cast<std::uint32_t>(id);
  std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
    return distinct_keys.key(a) < distinct_keys.key(b);
  });
  std::vector<std::uint32_t> rank_of_id(distinct);
  column.group_start.assign(distinct + 1, 0);
  std::uint32_t place = 0;
  for (std::size_t r = 0; r < distinct; ++r) {
    rank_of_id[ids[r]] = static_cast<std::uint32_t>(r);
    column.group_start[r] = place;
    const std::uint32_t count = id_count[ids[r]];
    column.tied_pairs += pairs_of(count);
    place += count;
  }
  column.group_start[distinct] = place;
  column.rank.resize(n);
  column.order.resize(n);
  std::vector<std::uint32_t> next(distinct);
  for (std::size_t r = 0; r < distinct; ++r) next[r] = column.group_start[r];
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = rank_of_id[id_of_row[i]];
    column.rank[i] = r;
    column.order[next[r]++] = static_cast<std::uint32_t>(i);
    if ((i + 1) % kPollEvery == 0) poll();
  }
  return true;
}

// Pairs of rows in different x groups whose y ranks fall as x rises, and the
// pairs tied in both, x group by x group: each row counted against the
// earlier groups, then its group added to them.  The earlier groups are held
// either as, for every y rank, how many earlier rows rank above it (a query
// is one read, adding a group one pass over the d distinct y values: for few
// large groups), or as a Fenwick tree of their y ranks (log d both ways).
void count_few_y_values(const Ranked_column& x, const Ranked_column& y, Kendall_counts& counts,
                        Pair_scratch& scratch, const Poll& poll) {
  if (y.group_start.size() < 2) return;  // no rows
  const std::size_t distinct = y.group_start.size() - 1;
  const std::size_t n = x.order.size();
  const std::size_t groups = x.group_start.size() - 1;
  // The y ranks in x order, gathered once: the random reads overlap here.
  scratch.ranks.resize(n);
  std::uint32_t* const ranks = scratch.ranks.data();
  const std::uint32_t* const order = x.order.data();
  const std::uint32_t* const y_rank = y.rank.data();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kPrefetch < n) __builtin_prefetch(y_rank + order[k + kPrefetch]);
    ranks[k] = y_rank[order[k]];
    if ((k + 1) % kPollEvery == 0) poll();
  }
  std::size_t depth = 1;
  while ((std::size_t{1} << depth) <= distinct) ++depth;
  const bool by_group = groups * distinct <= 2 * depth * n;
  std::vector<std::uint32_t> earlier_counts(distinct + 1, 0);  // above each rank, or the tree
  std::vector<std::uint32_t> in_group(distinct, 0);
  std::uint32_t* const above = earlier_counts.data();
  std::uint32_t* const tree = earlier_counts.data();  // 1-based
  std::int64_t earlier = 0;
  std::int64_t exchanges = 0;
  std::int64_t joint_ties = 0;
  std::int64_t since_poll = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t begin = x.group_start[g];
    const std::uint32_t end = x.group_start[g + 1];
    if (by_group) {
      for (std::uint32_t k = begin; k < end; ++k) {
        exchanges += above[ranks[k]];
        joint_ties += in_group[ranks[k]]++;
      }
      std::uint32_t higher = 0;  // rows of this group above rank v
      for (std::size_t v = distinct; v-- > 0;) {
        above[v] += higher;
        higher += in_group[v];
        in_group[v] = 0;
      }
    } else {
      for (std::uint32_t k = begin; k < end; ++k) {
        const std::uint32_t v = ranks[k];
        std::int64_t at_most = 0;  // earlier rows with a y rank <= v
        for (std::size_t t = v + 1; t > 0; t &= t - 1) at_most += tree[t];
        exchanges += earlier - at_most;
        joint_ties += in_group[v]++;
      }
      for (std::uint32_t k = begin; k < end; ++k) {
        const std::uint32_t v = ranks[k];
        in_group[v] = 0;
        for (std::size_t t = v + 1; t <= distinct; t += t & (0 - t)) ++tree[t];
      }
    }
    earlier += end - begin;
    since_poll += end - begin + (by_group ? static_cast<std::int64_t>(distinct) : 0);
    if (since_poll >= kPollEvery) {
      poll();
      since_poll = 0;
    }
  }
  counts.exchanges = exchanges;
  counts.joint_ties = joint_ties;
}

}  // namespace

void rank_column(const double* x, std::int64_t n, Ranked_column& column, const Poll& poll,
                 Ranking detail) {
  column.has_nan = false;
  column.tied_pairs = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (std::isnan(x[i])) {
      column.has_nan = true;
      return;
    }
  }
  if (detail == Ranking::nan_only) return;
  const auto count = static_cast<std::size_t>(n);
  if (rank_few_values(x, count, column, poll)) return;
  if (detail == Ranking::dense_if_few) return;
  // Left uninitialised: every element is written before it is read.
  std::unique_ptr<std::uint64_t[]> keys(new std::uint64_t[count]);
  std::unique_ptr<std::uint64_t[]> other_keys(new std::uint64_t[count]);
  column.order.resize(count);
  auto counts = std::make_unique<Digit_counts>();
  for (auto& c : *counts) c.fill(0);
  for (std::size_t i = 0; i < count; ++i) {
    keys[i] = order_key(x[i]);
    count_digits(keys[i], *counts);
    column.order[i] = static_cast<std::uint32_t>(i);
    if ((i + 1) % kPollEvery == 0) poll();
  }
  if (n > 0) sort_by_key(keys, other_keys, column.order, count, *counts, poll);
  const bool dense = detail == Ranking::dense;
  if (dense) column.rank.resize(count);
  column.group_start.clear();
  column.group_start.reserve(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == 0 || keys[i] != keys[i - 1]) {
      if (i > 0)
        column.tied_pairs += pairs_of(static_cast<std::int64_t>(i - column.group_start.back()));
      column.group_start.push_back(static_cast<std::uint32_t>(i));
    }
    if (dense)
      column.rank[column.order[i]] = static_cast<std::uint32_t>(column.group_start.size() - 1);
  }
  if (n > 0)
    column.tied_pairs += pairs_of(static_cast<std::int64_t>(count - column.group_start.back()));
  column.group_start.push_back(static_cast<std::uint32_t>(count));
}

Kendall_counts kendall_counts(const Ranked_column& x, const Ranked_column& y_ranked,
                              const double* y, std::int64_t n, Pair_scratch& scratch,
                              const Poll& poll) {
  const auto count = static_cast<std::size_t>(n);
  Kendall_counts counts{pairs_of(n), x.tied_pairs, 0, 0, 0};
  if (y_ranked.rank.size() == count && y_ranked.group_start.size() <= kFewValues + 1) {
    counts.y_ties = y_ranked.tied_pairs;
    count_few_y_values(x, y_ranked, counts, scratch, poll);
    return counts;
  }
  // The complemented order keys of y in x order: an exchange of Knight's sort
  // (y falling) is an increasing pair of complements.
  scratch.values.resize(count);
  scratch.buffer.resize(count);
  std::uint64_t* const values = scratch.values.data();
  const std::uint32_t* const order = x.order.data();
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kPrefetch < count) __builtin_prefetch(y + order[k + kPrefetch]);
    values[k] = ~order_key(y[order[k]]);
    if ((k + 1) % kPollEvery == 0) poll();
  }
  // Within each group of tied x, y ascending (complements descending): such
  // pairs are neither concordant nor discordant, and runs of equal y are the
  // joint ties.
  const std::size_t groups = x.group_start.size() - 1;
  std::int64_t since_poll = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t begin = x.group_start[g];
    const std::uint32_t end = x.group_start[g + 1];
    if (end - begin < 2) continue;
    std::sort(values + begin, values + end, std::greater<>());
    std::uint32_t run_start = begin;
    for (std::uint32_t i = begin + 1; i <= end; ++i) {
      if (i == end || values[i] != values[run_start]) {
        counts.joint_ties += pairs_of(i - run_start);
        run_start = i;
      }
    }
    since_poll += end - begin;
    if (since_poll >= kPollEvery) {
      poll();
      since_poll = 0;
    }
  }
  std::uint64_t* sorted = nullptr;
  since_poll = 0;
  counts.exchanges = increasing_pairs_merged(values, scratch.buffer.data(), count, kKeyBlock,
                                             sorted, [&](std::size_t elements) {
                                               since_poll += static_cast<std::int64_t>(elements);
                                               if (since_poll >= kPollEvery) {
                                                 poll();
                                                 since_poll = 0;
                                               }
                                             });
  std::size_t run_start = 0;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i == count || sorted[i] != sorted[run_start]) {
      counts.y_ties += pairs_of(static_cast<std::int64_t>(i - run_start));
      run_start = i;
    }
  }
  return counts;
}

double kendall_tau(const Kendall_counts& counts, bool tau_a) {
  const std::int64_t x_pairs = counts.pairs - counts.x_ties;
  const std::int64_t y_pairs = counts.pairs - counts.y_ties;
  if (counts.pairs == 0 || x_pairs == 0 || y_pairs == 0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const auto numerator = static_cast<double>(counts.concordant_minus_discordant());
  // One square root of the product: a variable against itself gives exactly 1.
  const double tau =
      tau_a ? numerator / static_cast<double>(counts.pairs)
            : numerator / std::sqrt(static_cast<double>(x_pairs) * static_cast<double>(y_pairs));
  return std::clamp(tau, -1.0, 1.0);
}

double spearman_rho(const Ranked_column& x, const Ranked_column& y, std::int64_t n,
                    const Poll& poll) {
  // Twice the average rank less n + 1: an integer, so every term is exact
  // while n stays below 2^26.
  Compensated_sum xy;
  Compensated_sum xx;
  Compensated_sum yy;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint32_t rx = x.rank[i];
    const std::uint32_t ry = y.rank[i];
    const auto dx =
        static_cast<double>(std::int64_t{x.group_start[rx]} + x.group_start[rx + 1] - n);
    const auto dy =
        static_cast<double>(std::int64_t{y.group_start[ry]} + y.group_start[ry + 1] - n);
    xy.add(dx * dy);
    xx.add(dx * dx);
    yy.add(dy * dy);
    if ((i + 1) % kPollEvery == 0) poll();
  }
  const double sxx = xx.value();
  const double syy = yy.value();
  if (n < 2 || sxx == 0 || syy == 0) return std::numeric_limits<double>::quiet_NaN();
  return std::clamp(xy.value() / std::sqrt(sxx * syy), -1.0, 1.0);
}

}  // namespace tarpo::empirical
