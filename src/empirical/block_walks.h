// The step walks over ascending values and an ascending sample in blocks of
// values, for the units that build them for one instruction set each
// (empirical_counts_avx512.cpp, empirical_counts_avx2.cpp).  Each unit
// supplies its Looks: the step of one value from a position (step_from), and
// the steps of kBlock consecutive values from one position (steps_of_block),
// both as empirical_counts_vector.h states for place_sorted.
#ifndef TARPO_EMPIRICAL_BLOCK_WALKS_H
#define TARPO_EMPIRICAL_BLOCK_WALKS_H

#include <xmmintrin.h>

#include <cstddef>

#include "empirical/sorted_search.h"

namespace tarpo::empirical {
namespace {

// Walks advance in lockstep, a block of values a step, so that their chains
// of loads and comparisons (one per step) overlap.  Two measured as fast as
// four or eight on AMD Zen 5 at 10^4 to 10^7 values.
constexpr int kWalks = 2;
constexpr std::ptrdiff_t kShortest = 64;  // shorter parts are not worth their searches

// The walks read what the order check of their chunk brought into the
// caches; the check itself would wait on memory.  A block asks for the
// values and sample elements two chunks of the caller's (8192 values each)
// ahead of it, where the check of a later chunk will read them (the sample
// as far ahead as the values, right where the two are about as dense).
// Measured 1.2x faster at 10^6 and 10^7 values on AMD Zen 5; prefetches past
// an array's end are dropped by the processor.
constexpr std::ptrdiff_t kPrefetchAhead = 16384;

[[gnu::always_inline]] inline void prefetch_ahead(const double* values, const double* sample) {
  _mm_prefetch(reinterpret_cast<const char*>(values + kPrefetchAhead), _MM_HINT_T1);
  _mm_prefetch(reinterpret_cast<const char*>(sample + kPrefetchAhead), _MM_HINT_T1);
}

template <class Looks>
void place_in_blocks(const double* values, std::ptrdiff_t begin, std::ptrdiff_t end,
                     const double* sample, std::ptrdiff_t j, std::ptrdiff_t hi, int* step_index) {
  using Index = std::ptrdiff_t;
  const Index length = end - begin;
  if (length <= 0) return;
  if (length < kWalks * kShortest) {
    for (Index i = begin; i < end; ++i) {
      j = Looks::step_from(sample, j, hi, values[i]);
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
      step[k] = Looks::steps_of_block(values, at[k] + r, sample, step[k], hi, step_index);
    }
  }
  for (int k = 0; k < kWalks; ++k) {
    const Index part_end = k + 1 < kWalks ? at[k + 1] : end;
    for (Index i = at[k] + together; i < part_end; ++i) {
      step[k] = Looks::step_from(sample, step[k], hi, values[i]);
      step_index[i] = static_cast<int>(step[k]);
    }
  }
}

}  // namespace
}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_BLOCK_WALKS_H
