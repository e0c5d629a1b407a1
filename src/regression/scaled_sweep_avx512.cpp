// The length-scale sums for processors with AVX-512F; built with -mavx512f -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX512F__) || !defined(__FMA__)
#error "this unit must be built with -mavx512f -mavx2 -mfma"
#endif

#include "regression/scaled_sweep.h"

namespace tarpo::regression::avx512 {
void scaled_sums(int kernel_code, const ScaledProblem& problem, std::int64_t first,
                 std::int64_t last, double* weight_sums, double* weighted_sums, const Poll& poll) {
  scaled::sums_kernel(kernel_code, problem, first, last, weight_sums, weighted_sums, poll);
}
void scaled_pair_sums(int kernel_code, const ScaledProblem& problem, const TilePair& tiles,
                      const Poll& poll) {
  scaled::pair_sums_kernel(kernel_code, problem, tiles, poll);
}
}  // namespace tarpo::regression::avx512
#endif
