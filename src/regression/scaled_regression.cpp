// The dispatcher of the length-scale sums: the variant is picked once per
// call, from what the processor runs.
#include "regression/scaled_regression.h"

#include "common/cpu_features.h"

namespace tarpo::regression {

void scaled_sums(int kernel_code, const ScaledProblem& problem, std::int64_t first,
                 std::int64_t last, double* weight_sums, double* weighted_sums, const Poll& poll) {
  TARPO_FOR_THIS_PROCESSOR(scaled_sums)
  (kernel_code, problem, first, last, weight_sums, weighted_sums, poll);
}

void scaled_pair_sums(int kernel_code, const ScaledProblem& problem, const TilePair& tiles,
                      const Poll& poll) {
  TARPO_FOR_THIS_PROCESSOR(scaled_pair_sums)(kernel_code, problem, tiles, poll);
}

}  // namespace tarpo::regression
