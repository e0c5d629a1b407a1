// Step assignment against an ascending sample and the cumulative count table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/boundary.h"
#include "common/console.h"
#include "common/cpu_features.h"
#include "empirical/empirical_counts_vector.h"
#include "empirical/sorted_search.h"
#include "tarpo.h"

namespace tarpo::empirical {
namespace {

using Index = std::ptrdiff_t;

// The merge walk as the routine defines it, resumed at values[i] and
// sample[j]: values[i] gets the first j with sample[j] > values[i].  The walk
// ends as soon as either array is used up, so later entries stay as the host
// gave them.  It is right for any input, sorted or not.
void walk_literally(const double* values, Index n_values, const double* sample, Index n_sample,
                    Index i, Index j, int* step_index) {
  for (; j < n_sample; ++j) {
    const double s = sample[j];
    while (s > values[i]) {
      step_index[i] = static_cast<int>(j);
      if (++i == n_values) return;
    }
  }
}

// Two doubles at once; the comparisons give all-ones lanes where they hold.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

// a[begin, end) continues a non-decreasing run with no NaN: every pair from
// (begin - 1, begin) on compares <=, which a NaN never does; a NaN in a[0]
// alone is caught by comparing it with itself.
bool ascending(const double* a, Index begin, Index end) {
  std::int64_t ok = begin > 0 || a[0] == a[0] ? -1 : 0;
  Index k = std::max<Index>(begin, 1);
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
  if (common::vector_target() == common::VectorTarget::kAvx512) {
    return ok != 0 && avx512::pairs_ascend(a, k, end);
  }
#endif
  PairMask lanes_ok = PairMask{} - 1;
  for (; k + 2 <= end; k += 2) {
    Pair lower;
    Pair upper;
    std::memcpy(&lower, a + k - 1, sizeof lower);
    std::memcpy(&upper, a + k, sizeof upper);
    lanes_ok &= lower <= upper;
  }
  ok &= lanes_ok[0] & lanes_ok[1];
  for (; k < end; ++k) ok &= a[k - 1] <= a[k] ? -1 : 0;
  return ok != 0;
}

// One walk of exactly `steps` steps with no test on either end: each step
// places values[i] when sample[j] exceeds it and moves i, or else moves j.
// The store is unconditional: a value's entry is written again until it is
// placed, and the last write is the placing one.
struct Walk {
  Index i;
  Index j;
};

void step_alone(const double* values, const double* sample, Walk& w, Index steps, int* step_index) {
  Index i = w.i;
  Index j = w.j;
  for (Index r = 0; r < steps; ++r) {
    step_index[i] = static_cast<int>(j);
    const Index placed = sample[j] > values[i] ? 1 : 0;
    i += placed;
    j += 1 - placed;
  }
  w = {i, j};
}

// Independent walks advance in lockstep, so their chains of loads and
// comparisons overlap instead of waiting on each other.
constexpr int kWalks = 4;

void step_together(const double* values, const double* sample, Walk (&w)[kWalks], Index steps,
                   int* step_index) {
  Index i[kWalks];
  Index j[kWalks];
  for (int k = 0; k < kWalks; ++k) {
    i[k] = w[k].i;
    j[k] = w[k].j;
  }
  for (Index r = 0; r < steps; ++r) {
#pragma GCC unroll 8
    for (int k = 0; k < kWalks; ++k) {
      step_index[i[k]] = static_cast<int>(j[k]);
      const Index placed = sample[j[k]] > values[i[k]] ? 1 : 0;
      i[k] += placed;
      j[k] += 1 - placed;
    }
  }
  for (int k = 0; k < kWalks; ++k) w[k] = {i[k], j[k]};
}

// Places values[begin, end), all ascending, from sample[j, hi), ascending,
// where j is the step of the value before begin (or 0) and an element of
// sample[j, hi) exceeds values[end - 1].  On sorted input the walk gives each
// value its first greater element, so each part of the range can start where
// a binary search puts it and run a known number of steps: its values plus the
// sample elements it passes.
void place_range(const double* values, Index begin, Index end, const double* sample, Index j,
                 Index hi, int* step_index) {
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
  switch (common::vector_target()) {
    case common::VectorTarget::kAvx512:
      return avx512::place_sorted(values, begin, end, sample, j, hi, step_index);
    case common::VectorTarget::kAvx2:
      return avx2::place_sorted(values, begin, end, sample, j, hi, step_index);
    default:
      break;
  }
#endif
  const Index length = end - begin;
  if (length <= 0) return;
  constexpr Index kShortest = 64;  // shorter parts are not worth their searches
  if (length < kWalks * kShortest) {
    Walk w{begin, first_above(sample, j, hi, values[begin])};
    const Index last_step = first_above(sample, w.j, hi, values[end - 1]);
    step_alone(values, sample, w, length + last_step - w.j, step_index);
    return;
  }
  Walk w[kWalks];
  Index steps[kWalks];
  Index fewest = length + hi;
  for (int k = 0; k < kWalks; ++k) {
    const Index from = begin + length * k / kWalks;
    const Index to = begin + length * (k + 1) / kWalks;
    w[k] = {from, first_above(sample, j, hi, values[from])};
    const Index last_step = first_above(sample, w[k].j, hi, values[to - 1]);
    steps[k] = (to - from) + last_step - w[k].j;
    fewest = std::min(fewest, steps[k]);
    j = last_step;
  }
  step_together(values, sample, w, fewest, step_index);
  for (int k = 0; k < kWalks; ++k) step_alone(values, sample, w[k], steps[k] - fewest, step_index);
}

// The walk over ascending inputs, chunk by chunk: each chunk of values, and
// the sample as far as the chunk needs it, is checked to be ascending with no
// NaN before it is placed, and checking reads no further into either array
// than the walk itself would (bar one block).  At the first chunk that is not
// ascending the literal walk takes over from where the chunks left it.
void place_steps(const double* values, int n_values_in, const double* sample, int n_sample_in,
                 int* step_index) {
  if (n_values_in <= 0 || n_sample_in <= 0) return;
  const Index n_values = n_values_in;
  const Index n_sample = n_sample_in;
  constexpr Index kSampleBlock = 256;
  Index i = 0;        // values[0, i) are placed
  Index j = 0;        // the step of values[i - 1], or 0: where the walk stands
  Index checked = 0;  // sample[0, checked) is ascending with no NaN
  while (i < n_values) {
    const Index end = std::min(n_values, i + kCheckedChunk);
    if (!ascending(values, i, end)) {
      walk_literally(values, n_values, sample, n_sample, i, j, step_index);
      return;
    }
    const double last = values[end - 1];
    while (checked < n_sample && !(checked > 0 && sample[checked - 1] > last)) {
      const Index to = std::min(n_sample, checked + kSampleBlock);
      if (!ascending(sample, checked, to)) {
        walk_literally(values, n_values, sample, n_sample, i, j, step_index);
        return;
      }
      checked = to;
    }
    if (!(sample[checked - 1] > last)) {
      // The sample is used up inside this chunk: the walk ends at the first
      // value that no element exceeds.
      const Index stop = first_at_or_above(values, i, end, sample[n_sample - 1]);
      place_range(values, i, stop, sample, j, n_sample, step_index);
      return;
    }
    place_range(values, i, end, sample, j, checked, step_index);
    j = step_index[end - 1];
    i = end;
  }
}

// Four 32-bit counts at once.  Unsigned lanes wrap modulo 2^32, exactly as
// the 32-bit sums of the three-sweep recurrence do, and store the same bits.
using Quad = std::uint32_t __attribute__((vector_size(16)));

Quad load_quad(const int* p) {
  Quad q;
  std::memcpy(&q, p, sizeof q);
  return q;
}

void store_quad(int* p, Quad q) { std::memcpy(p, &q, sizeof q); }

#if defined(__SSE2__)
// Past the caches; p 16-byte aligned.
void stream_quad(int* p, Quad q) {
  __m128i bits;
  std::memcpy(&bits, &q, sizeof bits);
  _mm_stream_si128(reinterpret_cast<__m128i*>(p), bits);
}
#endif

// Prefix sums within the lanes: lane k becomes lanes 0..k added.
Quad lane_prefix(Quad x) {
  const Quad zero{};
  x += __builtin_shufflevector(x, zero, 4, 0, 1, 2);
  x += __builtin_shufflevector(x, zero, 4, 5, 0, 1);
  return x;
}

Quad broadcast_last(Quad x) { return __builtin_shufflevector(x, x, 3, 3, 3, 3); }

// One row of cum(r, c) = cum(r - 1, c) + (cells r, 0..c), the row above being
// zero for the first row.  Modulo 2^32 this equals the three-sweep recurrence
// term by term.  Eight counts a step: the prefix within each quad, the first
// quad's total into the second, and only the running total carried from step
// to step, so the carried chain is one addition per eight counts.
// With kStream, each quad also goes to stream_to (16-byte aligned, n a
// multiple of 4) by a streaming store.
template <bool kFirstRow, bool kStream = false>
void cumulate_row(std::size_t n, const int* cells, const int* above, int* row,
                  int* stream_to = nullptr) {
  Quad carry{};
  std::size_t c = 0;
  for (; c + 8 <= n; c += 8) {
    const Quad low = lane_prefix(load_quad(cells + c));
    const Quad high = lane_prefix(load_quad(cells + c + 4)) + broadcast_last(low);
    Quad out_low = low + carry;
    Quad out_high = high + carry;
    carry += broadcast_last(high);
    if (!kFirstRow) {
      out_low += load_quad(above + c);
      out_high += load_quad(above + c + 4);
    }
    store_quad(row + c, out_low);
    store_quad(row + c + 4, out_high);
#if defined(__SSE2__)
    if (kStream) {
      stream_quad(stream_to + c, out_low);
      stream_quad(stream_to + c + 4, out_high);
    }
#endif
  }
  const std::size_t tail = c;
  std::uint32_t sum = carry[0];
  for (; c < n; ++c) {
    sum += static_cast<std::uint32_t>(cells[c]);
    std::uint32_t out = sum;
    if (!kFirstRow) out += static_cast<std::uint32_t>(above[c]);
    std::memcpy(row + c, &out, sizeof out);
  }
#if defined(__SSE2__)
  if (kStream) {
    for (c = tail; c < n; c += 4) stream_quad(stream_to + c, load_quad(row + c));
  }
#endif
}

// Tables past the caches: each row is summed into a copy of the row above
// kept on the stack, and stored from there past the caches (streaming
// stores), so that the output is written once and never read for ownership
// first, and the row above is read from the first-level cache.  Rows of up to
// kStackRow counts, 16-byte aligned (the streaming stores need it).
constexpr std::size_t kStackRow = 8192;    // 32 KB of stack
constexpr std::size_t kStreamFrom = 1024;  // 4 MB tables and more

#if defined(__SSE2__)
bool streams(std::size_t n, const int* cum) {
  return n >= kStreamFrom && n <= kStackRow && n % 4 == 0 &&
         reinterpret_cast<std::uintptr_t>(cum) % 16 == 0;
}

void cumulate_streaming(std::size_t n, const int* cells, int* cum) {
  alignas(64) int row[kStackRow];
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
  if (common::vector_target() == common::VectorTarget::kAvx512) {
    avx512::cumulate_row(n, cells, nullptr, row, cum);
    for (std::size_t r = 1; r < n; ++r) {
      avx512::cumulate_row(n, cells + r * n, row, row, cum + r * n);
    }
    _mm_sfence();
    return;
  }
#endif
  cumulate_row<true, true>(n, cells, nullptr, row, cum);
  for (std::size_t r = 1; r < n; ++r) {
    cumulate_row<false, true>(n, cells + r * n, row, row, cum + r * n);
  }
  _mm_sfence();
}
#endif

void cumulate_counts(int n, const int* cells, int* cum) {
  if (n <= 0) return;
  const auto size = static_cast<std::size_t>(n);
#if defined(__SSE2__)
  if (streams(size, cum)) {
    cumulate_streaming(size, cells, cum);
    return;
  }
#endif
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
  if (common::vector_target() == common::VectorTarget::kAvx512) {
    avx512::cumulate_row(size, cells, nullptr, cum, nullptr);
    for (std::size_t r = 1; r < size; ++r) {
      avx512::cumulate_row(size, cells + r * size, cum + (r - 1) * size, cum + r * size, nullptr);
    }
    return;
  }
#endif
  cumulate_row<true>(size, cells, nullptr, cum);
  for (std::size_t r = 1; r < size; ++r) {
    cumulate_row<false>(size, cells + r * size, cum + (r - 1) * size, cum + r * size);
  }
}

}  // namespace
}  // namespace tarpo::empirical

extern "C" void empirfunc(const double* values, const double* sample, const int* nValues,
                          const int* nSample, int* stepIndex) {
  tarpo::common::guarded([&] {
    const int n_sample = *nSample;
    tarpo::console::total_length(n_sample);
    tarpo::empirical::place_steps(values, *nValues, sample, n_sample, stepIndex);
  });
}

void empircop(int* nGrid, int* cellCounts, int* cumCounts) {
  tarpo::common::guarded([&] {
    const int n = *nGrid;
    tarpo::console::total_length(n);
    tarpo::empirical::cumulate_counts(n, cellCounts, cumCounts);
  });
}
