// Independent walks over blocks of the values, eight sample elements a look,
// and count rows sixteen a step; built with -mavx512f -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX512F__)
#error "this unit must be built with -mavx512f -mavx2 -mfma"
#endif

#if defined(__GNUC__) && !defined(__clang__)
// GCC's intrinsics start their results from an undefined vector, which its
// own flow analysis then takes for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "empirical/empirical_counts_avx512.h"

#include <immintrin.h>

#include "empirical/sorted_search.h"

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

// Walks advance in lockstep, so that their chains of loads and comparisons
// overlap instead of waiting on each other.  Four measured faster than two,
// eight or twelve on 10^7 values (more walks, more streams through memory).
constexpr int kWalks = 4;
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
