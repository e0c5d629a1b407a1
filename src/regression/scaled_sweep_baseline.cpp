// The length-scale sums for any processor of the architecture (SSE2 on x86-64).

#include "regression/scaled_sweep.h"

namespace tarpo::regression::baseline {
void scaled_sums(int kernel_code, const ScaledProblem& problem, std::int64_t first,
                 std::int64_t last, double* weight_sums, double* weighted_sums, const Poll& poll) {
  scaled::sums_kernel(kernel_code, problem, first, last, weight_sums, weighted_sums, poll);
}
void scaled_pair_sums(int kernel_code, const ScaledProblem& problem, const TilePair& tiles,
                      const Poll& poll) {
  scaled::pair_sums_kernel(kernel_code, problem, tiles, poll);
}
}  // namespace tarpo::regression::baseline
