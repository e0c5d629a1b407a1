// Branch-free binary searches of an ascending array, for the step walks of
// every instruction set (each unit keeps its own copy: anonymous namespace).
#ifndef TARPO_EMPIRICAL_SORTED_SEARCH_H
#define TARPO_EMPIRICAL_SORTED_SEARCH_H

#include <cstddef>

namespace tarpo::empirical {
namespace {

// First k in [lo, hi) with a[k] > v, or hi; a[lo, hi) ascending.  The halving
// step is a conditional move, so the search does not mispredict.
inline std::ptrdiff_t first_above(const double* a, std::ptrdiff_t lo, std::ptrdiff_t hi, double v) {
  std::ptrdiff_t length = hi - lo;
  if (length <= 0) return lo;
  const double* base = a + lo;
  while (length > 1) {
    const std::ptrdiff_t half = length / 2;
    base = base[half] <= v ? base + half : base;
    length -= half;
  }
  return (base - a) + (*base <= v ? 1 : 0);
}

// First k in [lo, hi) with a[k] >= v, or hi; a[lo, hi) ascending.
inline std::ptrdiff_t first_at_or_above(const double* a, std::ptrdiff_t lo, std::ptrdiff_t hi,
                                        double v) {
  std::ptrdiff_t length = hi - lo;
  if (length <= 0) return lo;
  const double* base = a + lo;
  while (length > 1) {
    const std::ptrdiff_t half = length / 2;
    base = base[half] < v ? base + half : base;
    length -= half;
  }
  return (base - a) + (*base < v ? 1 : 0);
}

}  // namespace
}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_SORTED_SEARCH_H
