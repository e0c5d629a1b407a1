// The increasing pairs of a sequence (k < j with v[k] < v[j]) counted by a
// branch-free bottom-up merge sort: the count of tau_EC over ranks and of the
// raw-data tau over order keys.
#ifndef TARPO_EMPIRICAL_MERGE_COUNT_H
#define TARPO_EMPIRICAL_MERGE_COUNT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarpo::empirical {

// Blocks sorted directly before the merge passes begin.
inline constexpr std::size_t kMergeBlock = 32;

// Number of pairs k < j within [begin, end) with v[k] < v[j], by direct count.
template <class T>
std::int64_t increasing_pairs_direct(const T* v, std::size_t begin, std::size_t end) {
  std::int64_t count = 0;
  for (std::size_t j = begin + 1; j < end; ++j) {
    const T value = v[j];
    for (std::size_t k = begin; k < j; ++k) count += v[k] < value;
  }
  return count;
}

// One branch-free step from the front: the smaller head goes to dst[out].
// Taking a right element counts the i - lo left elements already out, which
// are all smaller than it; equal values put the right one first.  Branch-free
// because on random ranks the comparison is unpredictable.
template <class T>
inline void front_step(const T* src, T* dst, std::size_t lo, std::size_t& i, std::size_t& j,
                       std::size_t& out, std::int64_t& count) {
  const T left = src[i];
  const T right = src[j];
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
template <class T>
std::int64_t merge_rest(const T* src, T* dst, std::size_t lo, std::size_t i, std::size_t mid,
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
template <class T>
std::int64_t merge_counting(const T* src, T* dst, std::size_t lo, std::size_t mid, std::size_t hi) {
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
    const T back_left = src[back_i - 1];
    const T back_right = src[back_j - 1];
    const bool take_right = back_right > back_left;
    dst[--back_out] = take_right ? back_right : back_left;
    count += take_right ? static_cast<std::int64_t>(back_i - lo) : 0;
    back_i -= !take_right;
    back_j -= take_right;
  }
  return count + merge_rest(src, dst, lo, i, back_i, j, back_j, out);
}

// Increasing pairs of values[0, n), which it sorts ascending, merging through
// buffer[0, n) from blocks of `block` counted and sorted directly;
// `poll(elements)` is told of the work done after every block or merge.
// Returns the count; `sorted` is left at the array holding the result.
template <class T, class Poll>
std::int64_t increasing_pairs_merged(T* values, T* buffer, std::size_t n, std::size_t block,
                                     T*& sorted, Poll&& poll) {
  T* src = values;
  T* dst = buffer;
  std::int64_t count = 0;
  for (std::size_t lo = 0; lo < n; lo += block) {
    const std::size_t hi = std::min(lo + block, n);
    count += increasing_pairs_direct(src, lo, hi);
    std::sort(src + lo, src + hi);
    poll(hi - lo);
  }
  for (std::size_t width = block; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      count += merge_counting(src, dst, lo, mid, hi);
      poll(hi - lo);
    }
    std::swap(src, dst);
  }
  sorted = src;
  return count;
}

}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_MERGE_COUNT_H
