// The step walks and count rows for processors with AVX-512F
// (empirical/empirical_counts_avx512.cpp) or AVX2
// (empirical/empirical_counts_avx2.cpp); empirical_counts.cpp holds what every
// processor runs and the checks that lead to either.
#ifndef TARPO_EMPIRICAL_EMPIRICAL_COUNTS_VECTOR_H
#define TARPO_EMPIRICAL_EMPIRICAL_COUNTS_VECTOR_H

#include <cstddef>

namespace tarpo::empirical {

// The values that place_steps checks for order at a time, before any walk
// places them; the walks read ahead of it (block_walks.h).
inline constexpr std::ptrdiff_t kCheckedChunk = 8192;

namespace avx512 {

// Writes step_index[i] = the first k >= j with sample[k] > values[i], for i in
// [begin, end).  values[begin, end) and sample[j, hi) are ascending with no
// NaN, j is at most the step of values[begin], and an element of
// sample[j, hi) exceeds values[end - 1]; nothing outside sample[j, hi) is read.
void place_sorted(const double* values, std::ptrdiff_t begin, std::ptrdiff_t end,
                  const double* sample, std::ptrdiff_t j, std::ptrdiff_t hi, int* step_index);

// Whether a[k - 1] <= a[k] for every k in [from, end), from >= 1: no
// descent and no NaN.
bool pairs_ascend(const double* a, std::ptrdiff_t from, std::ptrdiff_t end);

// One row of cumulative counts: row[c] = above[c] + cells[0] + ... + cells[c]
// modulo 2^32 (above null: the first row), and the same counts to stream_to
// by streaming stores unless it is null (then 16-byte aligned, n a multiple
// of 4).  above may be row itself.
void cumulate_row(std::size_t n, const int* cells, const int* above, int* row, int* stream_to);

}  // namespace avx512

namespace avx2 {

// As avx512::place_sorted.
void place_sorted(const double* values, std::ptrdiff_t begin, std::ptrdiff_t end,
                  const double* sample, std::ptrdiff_t j, std::ptrdiff_t hi, int* step_index);

}  // namespace avx2
}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_EMPIRICAL_COUNTS_VECTOR_H
