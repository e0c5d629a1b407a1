#include "empirical/rank_correlation.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "common/array2d.h"
#include "common/boundary.h"
#include "common/console.h"
#include "common/messages.h"
#include "tarpo.h"

namespace tarpo::empirical {
namespace {

// Below this size the pairwise loop beats sorting.
constexpr int kPairwiseLimit = 64;
// Blocks sorted directly before the merge passes begin.
constexpr std::size_t kBlock = 32;

// Number of pairs k < j within [begin, end) with v[k] < v[j], by direct count.
std::int64_t increasing_pairs_direct(const int* v, std::size_t begin, std::size_t end) {
  std::int64_t count = 0;
  for (std::size_t j = begin + 1; j < end; ++j) {
    const int value = v[j];
    for (std::size_t k = begin; k < j; ++k) count += v[k] < value;
  }
  return count;
}

// One branch-free step from the front: the smaller head goes to dst[out].
// Taking a right element counts the i - lo left elements already out, which
// are all smaller than it; equal values put the right one first.  Branch-free
// because on random ranks the comparison is unpredictable.
inline void front_step(const int* src, int* dst, std::size_t lo, std::size_t& i, std::size_t& j,
                       std::size_t& out, std::int64_t& count) {
  const int left = src[i];
  const int right = src[j];
  const bool take_left = left < right;
  dst[out++] = take_left ? left : right;
  count += take_left ? 0 : static_cast<std::int64_t>(i - lo);
  i += take_left;
  j += !take_left;
}

// Merges left[i, mid) and right[j, hi) into dst from `out` on and returns the
// number of pairs (left element, right element) with left < right, counting
// the i - lo left elements before position i, which are out already and
// smaller than every right element here.
std::int64_t merge_rest(const int* src, int* dst, std::size_t lo, std::size_t i, std::size_t mid,
                        std::size_t j, std::size_t hi, std::size_t out) {
  std::int64_t count = 0;
  while (i < mid && j < hi) front_step(src, dst, lo, i, j, out, count);
  while (i < mid) dst[out++] = src[i++];
  count += static_cast<std::int64_t>(hi - j) * static_cast<std::int64_t>(i - lo);
  while (j < hi) dst[out++] = src[j++];
  return count;
}

// Merges the sorted runs src[lo, mid) and src[mid, hi) into dst and returns
// the number of pairs (left element, right element) with left < right.  Two
// independent walks, one taking the smallest elements from the front and one
// the largest from the back, halve the chain of dependent loads and
// comparisons; each stops before its side of a run is used up, and what lies
// between them is merged last.  The back walk takes a right element only when
// it is larger than the left one, so ties fall in the front walk's order, and
// then every left element at or below its left position is smaller.
std::int64_t merge_counting(const int* src, int* dst, std::size_t lo, std::size_t mid,
                            std::size_t hi) {
  std::size_t i = lo;
  std::size_t j = mid;
  std::size_t out = lo;
  std::size_t back_i = mid;  // one past the back walk's left element
  std::size_t back_j = hi;   // one past its right element
  std::size_t back_out = hi;
  std::int64_t count = 0;
  for (std::size_t steps = (hi - lo) / 2; steps > 0; --steps) {
    if (i >= mid || j >= hi || back_i <= lo || back_j <= mid) break;
    front_step(src, dst, lo, i, j, out, count);
    const int back_left = src[back_i - 1];
    const int back_right = src[back_j - 1];
    const bool take_right = back_right > back_left;
    dst[--back_out] = take_right ? back_right : back_left;
    count += take_right ? static_cast<std::int64_t>(back_i - lo) : 0;
    back_i -= !take_right;
    back_j -= take_right;
  }
  return count + merge_rest(src, dst, lo, i, back_i, j, back_j, out);
}

// Increasing pairs of ranks[0, n) by a bottom-up merge sort over a copy.
std::int64_t increasing_pairs_sorted(const int* ranks, std::size_t n, int* buffer) {
  int* src = buffer;
  int* dst = buffer + n;
  std::copy(ranks, ranks + n, src);
  std::int64_t count = 0;
  for (std::size_t lo = 0; lo < n; lo += kBlock) {
    const std::size_t hi = std::min(lo + kBlock, n);
    count += increasing_pairs_direct(src, lo, hi);
    std::sort(src + lo, src + hi);
  }
  for (std::size_t width = kBlock; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      count += merge_counting(src, dst, lo, mid, hi);
    }
    std::swap(src, dst);
  }
  return count;
}

std::int64_t score_from_increasing(std::int64_t increasing, std::int64_t n) {
  return 2 * increasing - n * (n - 1) / 2;
}

}  // namespace

std::int64_t kendall_score_pairwise(const int* ranks, int n) {
  if (n < 2) return 0;
  return score_from_increasing(increasing_pairs_direct(ranks, 0, static_cast<std::size_t>(n)), n);
}

std::int64_t kendall_score(const int* ranks, int n) {
  if (n < kPairwiseLimit) return kendall_score_pairwise(ranks, n);
  const auto size = static_cast<std::size_t>(n);
  // tau_EC has no failure: without scratch memory it falls back to the pairwise loop.
  std::unique_ptr<int[]> buffer(new (std::nothrow) int[2 * size]);
  if (!buffer) return kendall_score_pairwise(ranks, n);
  return score_from_increasing(increasing_pairs_sorted(ranks, size, buffer.get()), n);
}

// The count table K(i, j) = #{k <= i : ranks[k] <= j} has the grand total
// sum_k (n - k)(n - ranks[k]), so n^2 S = n * total - (n(n + 1)/2)^2 exactly.
double spearman_rho(const int* ranks, int n) {
  common::scratch_element_count(n, n, sizeof(int));  // the size limit of the n x n table
  if (n <= 0) common::fail(common::messages::kRangeDimension1);
  const std::int64_t size = n;
  std::int64_t total = 0;
  for (int k = 0; k < n; ++k) {
    const int rank = ranks[k];
    if (rank < 0 || rank >= n) common::fail(common::messages::kRangeDimension2);
    total += (size - k) * (size - rank);
  }
  const std::int64_t half = size * (size + 1) / 2;
  const std::int64_t scaled_sum = size * total - half * half;
  const auto sum = static_cast<double>(static_cast<long double>(scaled_sum) /
                                       static_cast<long double>(size * size));
  return (12.0 * sum) / (static_cast<double>(size * size) - 1.0);
}

}  // namespace tarpo::empirical

extern "C" void rho_EC(const void*, const void*, const int* ranks, const int* n, double* rho) {
  tarpo::common::guarded([&] {
    const double value = tarpo::empirical::spearman_rho(ranks, *n);
    *rho = value;
    tarpo::console::result(value);
  });
}

extern "C" void tau_EC(const void*, const void*, const int* ranks, const int* n, double* tau) {
  tarpo::common::guarded([&] {
    const int count = *n;
    const auto score = static_cast<double>(tarpo::empirical::kendall_score(ranks, count));
    const double value = (2.0 * score / (static_cast<double>(count) - 1.0)) / count;
    *tau = value;
    tarpo::console::result(value);
  });
}
