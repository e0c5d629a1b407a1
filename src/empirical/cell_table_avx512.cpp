// The histogram cells of eight points a step, for processors with AVX-512F;
// built with -mavx512f -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX512F__) || !defined(__AVX2__)
#error "this unit must be built with -mavx512f -mavx2 -mfma"
#endif

// GCC's intrinsics start their results from an undefined vector, which its
// own flow analysis then takes for an uninitialised read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "empirical/cell_table.h"

namespace tarpo::empirical {
namespace {

// The bins of eight values in 64-bit lanes and the lanes that have one, by
// the steps of table_bin: the same cell (minimum and maximum order their
// operands as its clamps do, NaN included), the same entry and line.  The
// lanes whose cell is crowded are marked in `crowded`; their bins are not
// computed.
[[gnu::always_inline]] inline __m512i bins_of_eight(const CellTable& t, __m512d x,
                                                    __mmask8* has_bin, int* crowded) {
  __m512d c = _mm512_mul_pd(_mm512_sub_pd(x, _mm512_set1_pd(t.first)), _mm512_set1_pd(t.scale));
  c = _mm512_min_pd(c, _mm512_set1_pd(t.cells));
  c = _mm512_max_pd(c, _mm512_setzero_pd());
  const __m256i cell = _mm512_cvttpd_epi32(c);
  // The entries and lines by scalar loads: on the processors measured
  // (Zen 4) two gathers cost more than sixteen loads.
  alignas(32) int at[8];
  alignas(32) int entries[8];
  alignas(64) double lines[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), cell);
  for (int p = 0; p < 8; ++p) {
    entries[p] = t.below[at[p]];
    lines[p] = t.line[at[p]];
  }
  const __m256i entry = _mm256_load_si256(reinterpret_cast<const __m256i*>(entries));
  const __m512d line = _mm512_load_pd(lines);
  *crowded = _mm256_movemask_ps(_mm256_castsi256_ps(entry));
  *has_bin = _mm512_cmp_pd_mask(x, _mm512_set1_pd(t.first), _CMP_GT_OQ);
  const __m512i bin = _mm512_cvtepi32_epi64(entry);
  return _mm512_mask_add_epi64(bin, _mm512_cmp_pd_mask(line, x, _CMP_LT_OQ), bin,
                               _mm512_set1_epi64(1));
}

}  // namespace

namespace avx512 {
void cells_of_points(const CellTable& x_shared, const CellTable& y_shared, const double* x,
                     const double* y, int count, std::int64_t m, std::int64_t none,
                     std::int64_t* cell, const double* hist, const std::int64_t* pending) {
  // Copies, which the stores of the cells cannot alias.
  const CellTable x_table = x_shared;
  const CellTable y_table = y_shared;
  const __m512i rows = _mm512_set1_epi64(m);
  const __m512i nowhere = _mm512_set1_epi64(none);
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    if (pending) {
      for (int p = 0; p < 8; ++p) __builtin_prefetch(hist + pending[k + p], 1);
    }
    __mmask8 has_a;
    __mmask8 has_b;
    int crowded_a;
    int crowded_b;
    const __m512i a = bins_of_eight(x_table, _mm512_loadu_pd(x + k), &has_a, &crowded_a);
    const __m512i b = bins_of_eight(y_table, _mm512_loadu_pd(y + k), &has_b, &crowded_b);
    // b < 2^31 and m < 2^31: the signed 32 x 32-bit product is exact.
    const __m512i flat = _mm512_add_epi64(a, _mm512_mul_epi32(b, rows));
    _mm512_storeu_si512(cell + k, _mm512_mask_blend_epi64(has_a & has_b, nowhere, flat));
    for (int lanes = crowded_a | crowded_b; lanes != 0; lanes &= lanes - 1) {
      const int p = k + __builtin_ctz(static_cast<unsigned>(lanes));
      cell[p] = flat_cell(table_bin(x_table, x[p]), table_bin(y_table, y[p]), m, none);
    }
  }
  for (; k < count; ++k) {
    if (pending) __builtin_prefetch(hist + pending[k], 1);
    cell[k] = flat_cell(table_bin(x_table, x[k]), table_bin(y_table, y[k]), m, none);
  }
}
}  // namespace avx512

}  // namespace tarpo::empirical
#endif
