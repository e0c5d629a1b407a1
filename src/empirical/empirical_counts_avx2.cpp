// The step walks four values a step against eight sample elements; built
// with -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "this unit must be built with -mavx2 -mfma"
#endif

#include <immintrin.h>

#include "empirical/block_walks.h"
#include "empirical/empirical_counts_vector.h"

namespace tarpo::empirical {
namespace {

using Index = std::ptrdiff_t;

// The bits of the lanes of sample[at, at + 4) at or below the value.
[[gnu::always_inline]] inline unsigned passed_of(const __m256d& elements, const __m256d& value) {
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(elements, value, _CMP_LE_OQ)));
}

// As the AVX-512 walks (empirical_counts_avx512.cpp), half as wide.
struct Looks {
  static constexpr Index kBlock = 4;

  [[gnu::always_inline]] static Index step_from(const double* sample, Index j, Index hi, double v) {
    const __m256d value = _mm256_set1_pd(v);
    while (j + 4 <= hi) {
      const int run = __builtin_ctz(~passed_of(_mm256_loadu_pd(sample + j), value));
      j += run;
      if (run < 4) return j;
    }
    while (!(sample[j] > v)) ++j;
    return j;
  }

  [[gnu::always_inline]] static Index steps_of_block(const double* values, Index i,
                                                     const double* sample, Index j, Index hi,
                                                     int* step_index) {
    Index step = j;
    if (hi - j < 8) {
      for (int t = 0; t < 4; ++t) {
        step = step_from(sample, step, hi, values[i + t]);
        step_index[i + t] = static_cast<int>(step);
      }
      return step;
    }
    prefetch_ahead(values + i, sample + j);
    const __m256d first = _mm256_loadu_pd(sample + j);
    const __m256d second = _mm256_loadu_pd(sample + j + 4);
#pragma GCC unroll 4
    for (int t = 0; t < 4; ++t) {
      const __m256d value = _mm256_set1_pd(values[i + t]);
      const unsigned passed = passed_of(first, value) | passed_of(second, value) << 4;
      step = passed == 0xff ? step_from(sample, j + 8, hi, values[i + t])
                            : j + __builtin_popcount(passed);
      step_index[i + t] = static_cast<int>(step);
    }
    return step;
  }
};

}  // namespace

namespace avx2 {
void place_sorted(const double* values, Index begin, Index end, const double* sample, Index j,
                  Index hi, int* step_index) {
  place_in_blocks<Looks>(values, begin, end, sample, j, hi, step_index);
}
}  // namespace avx2

}  // namespace tarpo::empirical
#endif
