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

// Four elements a look, eight (two vectors) a window.
struct Looks {
  static constexpr int kLook = 4;
  static constexpr int kBlock = 4;
  struct Window {
    __m256d first;
    __m256d second;
  };

  [[gnu::always_inline]] static unsigned passed_of(__m256d elements, __m256d value) {
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(elements, value, _CMP_LE_OQ)));
  }
  [[gnu::always_inline]] static unsigned passed(const double* elements, double v) {
    return passed_of(_mm256_loadu_pd(elements), _mm256_set1_pd(v));
  }
  [[gnu::always_inline]] static Window window(const double* elements) {
    return {_mm256_loadu_pd(elements), _mm256_loadu_pd(elements + 4)};
  }
  [[gnu::always_inline]] static unsigned passed(const Window& w, double v) {
    const __m256d value = _mm256_set1_pd(v);
    return passed_of(w.first, value) | passed_of(w.second, value) << 4;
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
