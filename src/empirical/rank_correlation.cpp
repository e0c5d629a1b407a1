#include "empirical/rank_correlation.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "common/array2d.h"
#include "common/boundary.h"
#include "common/console.h"
#include "common/messages.h"
#include "empirical/merge_count.h"
#include "tarpo.h"

namespace tarpo::empirical {
namespace {

// Below this size the pairwise loop beats sorting.
constexpr int kPairwiseLimit = 64;
// Increasing pairs of ranks[0, n) by a bottom-up merge sort over a copy.
std::int64_t increasing_pairs_sorted(const int* ranks, std::size_t n, int* buffer) {
  std::copy(ranks, ranks + n, buffer);
  int* sorted = nullptr;
  return increasing_pairs_merged(buffer, buffer + n, n, kMergeBlock, sorted, [](std::size_t) {});
}

// Pairs (left element, right element) of the sorted runs v[lo, mid) and
// v[mid, hi) with left < right, by one walk over both.
std::int64_t increasing_across(const int* v, std::size_t lo, std::size_t mid, std::size_t hi) {
  std::int64_t count = 0;
  std::size_t i = lo;
  for (std::size_t j = mid; j < hi; ++j) {
    while (i < mid && v[i] < v[j]) ++i;
    count += static_cast<std::int64_t>(i - lo);
  }
  return count;
}

// Merges the sorted runs [first, middle) and [middle, last) in place.  A run
// that fits the spare buffer is moved out and merged back in one pass; larger
// ones are split about the median of the longer run, the middle pieces swapped
// by a rotation, and each half merged the same way (O(n log n) moves without
// any spare buffer).
void merge_in_place(int* first, int* middle, int* last, int* spare, std::size_t spare_size) {
  for (;;) {
    const auto left = static_cast<std::size_t>(middle - first);
    const auto right = static_cast<std::size_t>(last - middle);
    if (left == 0 || right == 0 || *(middle - 1) <= *middle) return;
    if (left + right == 2) {  // the split below needs two elements on one side
      std::iter_swap(first, middle);
      return;
    }
    if (left <= spare_size) {
      std::copy(first, middle, spare);
      const int* a = spare;
      const int* const a_end = spare + left;
      const int* b = middle;
      int* out = first;
      // out never passes b: it trails it by the spare elements not yet placed.
      while (a != a_end && b != last) *out++ = *b < *a ? *b++ : *a++;
      std::copy(a, a_end, out);
      return;
    }
    if (right <= spare_size) {
      std::copy(middle, last, spare);
      const int* a = middle;  // one past the next element of the left run
      const int* b = spare + right;
      int* out = last;
      while (a != first && b != spare) *--out = *(b - 1) < *(a - 1) ? *--a : *--b;
      std::copy_backward(static_cast<const int*>(spare), b, out);
      return;
    }
    int* cut_left;
    int* cut_right;
    if (left >= right) {
      cut_left = first + left / 2;
      cut_right = std::lower_bound(middle, last, *cut_left);
    } else {
      cut_right = middle + right / 2;
      cut_left = std::upper_bound(first, middle, *cut_right);
    }
    int* const new_middle = std::rotate(cut_left, middle, cut_right);
    // The smaller half by recursion, the larger by the loop: O(log n) depth.
    if (new_middle - first <= last - new_middle) {
      merge_in_place(first, cut_left, new_middle, spare, spare_size);
      first = new_middle;
      middle = cut_right;
    } else {
      merge_in_place(new_middle, cut_right, last, spare, spare_size);
      last = new_middle;
      middle = cut_left;
    }
  }
}

std::int64_t score_from_increasing(std::int64_t increasing, std::int64_t n) {
  return 2 * increasing - n * (n - 1) / 2;
}

}  // namespace

std::int64_t increasing_pairs_in_place(int* values, std::size_t n, int* spare,
                                       std::size_t spare_size) {
  std::int64_t count = 0;
  for (std::size_t lo = 0; lo < n; lo += kMergeBlock) {
    const std::size_t hi = std::min(lo + kMergeBlock, n);
    count += increasing_pairs_direct(values, lo, hi);
    std::sort(values + lo, values + hi);
  }
  for (std::size_t width = kMergeBlock; width < n; width *= 2) {
    for (std::size_t lo = 0; lo + width < n; lo += 2 * width) {
      const std::size_t mid = lo + width;
      const std::size_t hi = std::min(lo + 2 * width, n);
      count += increasing_across(values, lo, mid, hi);
      merge_in_place(values + lo, values + mid, values + hi, spare, spare_size);
    }
  }
  return count;
}

std::int64_t kendall_score_pairwise(const int* ranks, int n) {
  if (n < 2) return 0;
  return score_from_increasing(increasing_pairs_direct(ranks, 0, static_cast<std::size_t>(n)), n);
}

std::int64_t kendall_score(const int* ranks, int n) {
  if (n < kPairwiseLimit) return kendall_score_pairwise(ranks, n);
  const auto size = static_cast<std::size_t>(n);
  // tau_EC has no failure.  Without room for two copies it sorts one copy in
  // place, merging through as much of a spare buffer of about sqrt(n) elements
  // as can be had; only without room for one copy does it count pair by pair.
  std::unique_ptr<int[]> buffer(new (std::nothrow) int[2 * size]);
  if (buffer) return score_from_increasing(increasing_pairs_sorted(ranks, size, buffer.get()), n);
  std::unique_ptr<int[]> copy(new (std::nothrow) int[size]);
  if (!copy) return kendall_score_pairwise(ranks, n);
  std::copy(ranks, ranks + size, copy.get());
  std::size_t spare_size = kMergeBlock;
  while (spare_size * spare_size < size) spare_size *= 2;
  std::unique_ptr<int[]> spare(new (std::nothrow) int[spare_size]);
  if (!spare) spare_size = 0;
  return score_from_increasing(increasing_pairs_in_place(copy.get(), size, spare.get(), spare_size),
                               n);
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
