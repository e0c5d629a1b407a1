// The step walks eight values a step against sixteen sample elements, and
// count rows sixteen a step; built with -mavx512f -mavx2 -mfma.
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

#include "empirical/block_walks.h"
#include "empirical/empirical_counts_vector.h"

namespace tarpo::empirical {
namespace {

using Index = std::ptrdiff_t;

// Eight elements a look, sixteen (two vectors) a window.
struct Looks {
  static constexpr int kLook = 8;
  static constexpr int kBlock = 8;
  struct Window {
    __m512d first;
    __m512d second;
  };

  [[gnu::always_inline]] static unsigned passed(const double* elements, double v) {
    return _mm512_cmp_pd_mask(_mm512_loadu_pd(elements), _mm512_set1_pd(v), _CMP_LE_OQ);
  }
  [[gnu::always_inline]] static Window window(const double* elements) {
    return {_mm512_loadu_pd(elements), _mm512_loadu_pd(elements + 8)};
  }
  [[gnu::always_inline]] static unsigned passed(const Window& w, double v) {
    const __m512d value = _mm512_set1_pd(v);
    return _mm512_cmp_pd_mask(w.first, value, _CMP_LE_OQ) |
           static_cast<unsigned>(_mm512_cmp_pd_mask(w.second, value, _CMP_LE_OQ)) << 8;
  }
};

}  // namespace

namespace avx512 {
// Four masks in turn, so that no chain of mask operations holds the loads back.
bool pairs_ascend(const double* a, Index from, Index end) {
  __mmask8 ok[4] = {0xff, 0xff, 0xff, 0xff};
  Index k = from;
  for (; k + 32 <= end; k += 32) {
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
      const double* at = a + k + 8 * q;
      ok[q] &= _mm512_cmp_pd_mask(_mm512_loadu_pd(at - 1), _mm512_loadu_pd(at), _CMP_LE_OQ);
    }
  }
  for (; k + 8 <= end; k += 8) {
    ok[0] &= _mm512_cmp_pd_mask(_mm512_loadu_pd(a + k - 1), _mm512_loadu_pd(a + k), _CMP_LE_OQ);
  }
  bool all = (ok[0] & ok[1] & ok[2] & ok[3]) == 0xff;
  for (; k < end; ++k) all &= a[k - 1] <= a[k];
  return all;
}

// Sixteen lanes: lane k becomes lanes 0..k added, by four shifted adds.
[[gnu::always_inline]] inline __m512i lane_prefix(__m512i x) {
  const __m512i zero = _mm512_setzero_si512();
  x = _mm512_add_epi32(x, _mm512_alignr_epi32(x, zero, 15));
  x = _mm512_add_epi32(x, _mm512_alignr_epi32(x, zero, 14));
  x = _mm512_add_epi32(x, _mm512_alignr_epi32(x, zero, 12));
  return _mm512_add_epi32(x, _mm512_alignr_epi32(x, zero, 8));
}

[[gnu::always_inline]] inline void stream_quarters(int* to, __m512i x) {
  __m128i* out = reinterpret_cast<__m128i*>(to);
  _mm_stream_si128(out, _mm512_castsi512_si128(x));
  _mm_stream_si128(out + 1, _mm512_extracti32x4_epi32(x, 1));
  _mm_stream_si128(out + 2, _mm512_extracti32x4_epi32(x, 2));
  _mm_stream_si128(out + 3, _mm512_extracti32x4_epi32(x, 3));
}

// Lanes wrap modulo 2^32 as the 32-bit sums of the three-sweep recurrence
// do; only the running total is carried from step to step.
void cumulate_row(std::size_t n, const int* cells, const int* above, int* row, int* stream_to) {
  const __m512i last = _mm512_set1_epi32(15);
  __m512i carry = _mm512_setzero_si512();
  std::size_t c = 0;
  for (; c + 16 <= n; c += 16) {
    __m512i out = _mm512_add_epi32(lane_prefix(_mm512_loadu_si512(cells + c)), carry);
    carry = _mm512_permutexvar_epi32(last, out);
    if (above) out = _mm512_add_epi32(out, _mm512_loadu_si512(above + c));
    _mm512_storeu_si512(row + c, out);
    if (stream_to) stream_quarters(stream_to + c, out);
  }
  if (c < n) {
    const auto lanes = static_cast<__mmask16>((1u << (n - c)) - 1);
    __m512i out = _mm512_add_epi32(lane_prefix(_mm512_maskz_loadu_epi32(lanes, cells + c)), carry);
    if (above) out = _mm512_add_epi32(out, _mm512_maskz_loadu_epi32(lanes, above + c));
    _mm512_mask_storeu_epi32(row + c, lanes, out);
    if (stream_to) {
      for (; c < n; c += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(stream_to + c),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c)));
      }
    }
  }
}

void place_sorted(const double* values, Index begin, Index end, const double* sample, Index j,
                  Index hi, int* step_index) {
  place_in_blocks<Looks>(values, begin, end, sample, j, hi, step_index);
}
}  // namespace avx512

}  // namespace tarpo::empirical
#endif
