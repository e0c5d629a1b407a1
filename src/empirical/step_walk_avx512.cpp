// Independent walks over blocks of the values, eight sample elements a look;
// built with -mavx512f -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX512F__)
#error "this unit must be built with -mavx512f -mavx2 -mfma"
#endif

#if defined(__GNUC__) && !defined(__clang__)
// GCC's intrinsics start their results from an undefined vector, which its
// own flow analysis then takes for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "empirical/step_walk.h"

namespace tarpo::empirical {
namespace {

using Index = std::ptrdiff_t;

// The step of v from j on: sample[j, j + 8) is compared with v at once, and
// the elements at or below it, a leading run in a sorted sample, are passed
// together.  The same comparisons as the one-element walk ("not greater"
// being "at or below" without NaN), so the same step.
[[gnu::always_inline]] inline Index step_from(const double* sample, Index j, Index hi, double v) {
  const __m512d value = _mm512_set1_pd(v);
  while (j + 8 <= hi) {
    const __mmask8 passed = _mm512_cmp_pd_mask(_mm512_loadu_pd(sample + j), value, _CMP_LE_OQ);
    const int run = __builtin_ctz(~static_cast<unsigned>(passed));
    j += run;
    if (run < 8) return j;
  }
  while (!(sample[j] > v)) ++j;
  return j;
}

// First k in [lo, hi) with a[k] > v, or hi; a[lo, hi) ascending.
Index first_above(const double* a, Index lo, Index hi, double v) {
  Index length = hi - lo;
  if (length <= 0) return lo;
  const double* base = a + lo;
  while (length > 1) {
    const Index half = length / 2;
    base = base[half] <= v ? base + half : base;
    length -= half;
  }
  return (base - a) + (*base <= v ? 1 : 0);
}

// Walks advance in lockstep, so that their chains of loads and comparisons
// overlap instead of waiting on each other.
constexpr int kWalks = 8;
constexpr Index kShortest = 64;  // shorter blocks are not worth their searches

}  // namespace

namespace avx512 {
bool pairs_ascend(const double* a, Index from, Index end) {
  __mmask8 ok = 0xff;
  Index k = from;
  for (; k + 8 <= end; k += 8) {
    ok &= _mm512_cmp_pd_mask(_mm512_loadu_pd(a + k - 1), _mm512_loadu_pd(a + k), _CMP_LE_OQ);
  }
  bool all = ok == 0xff;
  for (; k < end; ++k) all &= a[k - 1] <= a[k];
  return all;
}

void place_sorted(const double* values, Index begin, Index end, const double* sample, Index j,
                  Index hi, int* step_index) {
  const Index length = end - begin;
  if (length <= 0) return;
  if (length < kWalks * kShortest) {
    for (Index i = begin; i < end; ++i) {
      j = step_from(sample, j, hi, values[i]);
      step_index[i] = static_cast<int>(j);
    }
    return;
  }
  // Each block starts where a search puts its first value.
  Index at[kWalks];
  Index step[kWalks];
  for (int k = 0; k < kWalks; ++k) {
    at[k] = begin + length * k / kWalks;
    step[k] = first_above(sample, j, hi, values[at[k]]);
    j = step[k];
  }
  const Index together = length / kWalks;  // the shortest block
  for (Index r = 0; r < together; ++r) {
#pragma GCC unroll 8
    for (int k = 0; k < kWalks; ++k) {
      step[k] = step_from(sample, step[k], hi, values[at[k] + r]);
      step_index[at[k] + r] = static_cast<int>(step[k]);
    }
  }
  for (int k = 0; k < kWalks; ++k) {
    const Index block_end = k + 1 < kWalks ? at[k + 1] : end;
    for (Index i = at[k] + together; i < block_end; ++i) {
      step[k] = step_from(sample, step[k], hi, values[i]);
      step_index[i] = static_cast<int>(step[k]);
    }
  }
}
}  // namespace avx512

}  // namespace tarpo::empirical
#endif
