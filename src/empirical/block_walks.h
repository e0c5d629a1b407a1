// The step walks over ascending values and an ascending sample in blocks of
// values, for the units that build them for one instruction set each
// (empirical_counts_avx512.cpp, empirical_counts_avx2.cpp), as
// empirical_counts_vector.h states for place_sorted.  Each unit supplies its
// Looks: kLook elements compared with one value at once (passed(elements,
// v), a bit per element at or below v), and a window of 2 kLook elements
// loaded once and compared with each of kBlock values (window(elements),
// passed(window, v)).  "Not greater" is "at or below" without NaN, so the
// comparisons are the literal walk's.
#ifndef TARPO_EMPIRICAL_BLOCK_WALKS_H
#define TARPO_EMPIRICAL_BLOCK_WALKS_H

#include <xmmintrin.h>

#include <cstddef>

#include "empirical/empirical_counts_vector.h"
#include "empirical/sorted_search.h"

namespace tarpo::empirical {
namespace {

// Walks advance in lockstep, a block of values a step, so that their chains
// of loads and comparisons (one per step) overlap.  Two measured as fast as
// four or eight on AMD EPYC (Zen 5, AVX-512) at 10^4 to 10^7 values.
constexpr int kWalks = 2;
constexpr std::ptrdiff_t kShortest = 64;  // shorter parts are not worth their searches

// The walks read what the order check of their chunk brought into the
// caches; the check itself would wait on memory.  A block asks for the
// values and sample elements two of the caller's checked chunks
// ahead of it, where the check of a later chunk will read them (the sample
// as far ahead as the values, right where the two are about as dense).
// Measured 1.2x faster at 10^6 and 10^7 values on AMD EPYC (Zen 5, AVX-512); prefetches past
// an array's end are dropped by the processor.
constexpr std::ptrdiff_t kPrefetchAhead = 2 * kCheckedChunk;

[[gnu::always_inline]] inline void prefetch_ahead(const double* values, const double* sample) {
  _mm_prefetch(reinterpret_cast<const char*>(values + kPrefetchAhead), _MM_HINT_T1);
  _mm_prefetch(reinterpret_cast<const char*>(sample + kPrefetchAhead), _MM_HINT_T1);
}

// The step of v from j on: the elements at or below v, a leading run in a
// sorted sample, are passed a look at a time.
template <class Looks>
[[gnu::always_inline]] inline std::ptrdiff_t step_from(const double* sample, std::ptrdiff_t j,
                                                       std::ptrdiff_t hi, double v) {
  while (j + Looks::kLook <= hi) {
    const int run = __builtin_ctz(~Looks::passed(sample + j, v));
    j += run;
    if (run < Looks::kLook) return j;
  }
  while (!(sample[j] > v)) ++j;
  return j;
}

// The steps of values[i, i + kBlock), ascending, from j, at or below the
// step of values[i]: a value's step is j plus the count of the window's
// elements at or below it, so the values' steps depend on j alone and not on
// each other.  A value that passes the whole window walks on from its end;
// within a window of hi the values walk one by one.  Returns the last
// value's step.
template <class Looks>
[[gnu::always_inline]] inline std::ptrdiff_t steps_of_block(const double* values, std::ptrdiff_t i,
                                                            const double* sample, std::ptrdiff_t j,
                                                            std::ptrdiff_t hi, int* step_index) {
  constexpr int kWindow = 2 * Looks::kLook;
  std::ptrdiff_t step = j;
  if (hi - j < kWindow) {
    for (int t = 0; t < Looks::kBlock; ++t) {
      step = step_from<Looks>(sample, step, hi, values[i + t]);
      step_index[i + t] = static_cast<int>(step);
    }
    return step;
  }
  prefetch_ahead(values + i, sample + j);
  const auto window = Looks::window(sample + j);
#pragma GCC unroll 8
  for (int t = 0; t < Looks::kBlock; ++t) {
    const unsigned passed = Looks::passed(window, values[i + t]);
    step = passed == (1u << kWindow) - 1 ? step_from<Looks>(sample, j + kWindow, hi, values[i + t])
                                         : j + __builtin_popcount(passed);
    step_index[i + t] = static_cast<int>(step);
  }
  return step;
}

template <class Looks>
void place_in_blocks(const double* values, std::ptrdiff_t begin, std::ptrdiff_t end,
                     const double* sample, std::ptrdiff_t j, std::ptrdiff_t hi, int* step_index) {
  using Index = std::ptrdiff_t;
  const Index length = end - begin;
  if (length <= 0) return;
  if (length < kWalks * kShortest) {
    for (Index i = begin; i < end; ++i) {
      j = step_from<Looks>(sample, j, hi, values[i]);
      step_index[i] = static_cast<int>(j);
    }
    return;
  }
  // Each part starts where a search puts its first value.
  Index at[kWalks];
  Index step[kWalks];
  for (int k = 0; k < kWalks; ++k) {
    at[k] = begin + length * k / kWalks;
    step[k] = first_above(sample, j, hi, values[at[k]]);
    j = step[k];
  }
  constexpr Index kBlock = Looks::kBlock;
  const Index together = length / kWalks / kBlock * kBlock;  // within the shortest part
  for (Index r = 0; r < together; r += kBlock) {
#pragma GCC unroll 8
    for (int k = 0; k < kWalks; ++k) {
      step[k] = steps_of_block<Looks>(values, at[k] + r, sample, step[k], hi, step_index);
    }
  }
  for (int k = 0; k < kWalks; ++k) {
    const Index part_end = k + 1 < kWalks ? at[k + 1] : end;
    for (Index i = at[k] + together; i < part_end; ++i) {
      step[k] = step_from<Looks>(sample, step[k], hi, values[i]);
      step_index[i] = static_cast<int>(step[k]);
    }
  }
}

}  // namespace
}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_BLOCK_WALKS_H
