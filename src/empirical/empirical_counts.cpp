// Step assignment against an ascending sample and the cumulative count table.
#include <cstddef>
#include <cstdint>

#include "common/boundary.h"
#include "common/console.h"
#include "tarpo.h"

namespace tarpo::empirical {
namespace {

// One merge walk: values[i] gets the first j with sample[j] > values[i].  The
// walk ends as soon as either array is used up, so later entries stay as the
// host gave them.
void place_steps(const double* values, int n_values, const double* sample, int n_sample,
                 int* step_index) {
  if (n_values <= 0 || n_sample <= 0) return;
  int i = 0;
  for (int j = 0; j < n_sample; ++j) {
    const double s = sample[j];
    while (s > values[i]) {
      step_index[i] = j;
      if (++i == n_values) return;
    }
  }
}

// Two's-complement value of a 32-bit pattern, without an out-of-range conversion.
std::int32_t as_signed(std::uint32_t bits) {
  constexpr std::uint32_t kSignBit = 0x80000000u;
  if (bits < kSignBit) return static_cast<std::int32_t>(bits);
  return -static_cast<std::int32_t>(~bits) - 1;
}

// cum(r, c) = cum(r - 1, c) + (cells r, 0..c).  Modulo 2^32 this equals the
// three-sweep recurrence term by term, so overflow wraps exactly as 32-bit
// integer sums do; unsigned arithmetic keeps the wrap defined.
void cumulate_counts(int n, const int* cells, int* cum) {
  if (n <= 0) return;
  const auto size = static_cast<std::size_t>(n);
  std::uint32_t row_sum = 0;
  for (std::size_t c = 0; c < size; ++c) {
    row_sum += static_cast<std::uint32_t>(cells[c]);
    cum[c] = as_signed(row_sum);
  }
  for (std::size_t r = 1; r < size; ++r) {
    const int* cell_row = cells + r * size;
    const int* above = cum + (r - 1) * size;
    int* row = cum + r * size;
    row_sum = 0;
    for (std::size_t c = 0; c < size; ++c) {
      row_sum += static_cast<std::uint32_t>(cell_row[c]);
      row[c] = as_signed(static_cast<std::uint32_t>(above[c]) + row_sum);
    }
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
