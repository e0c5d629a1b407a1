// The dispatcher of the length-scale sums: the variant is picked once per
// call, from what the processor runs.
#include "regression/scaled_regression.h"

#include "common/cpu_features.h"

namespace tarpo::regression {

void scaled_sums(int kernel_code, const ScaledProblem& problem, std::int64_t first,
                 std::int64_t last, double* weight_sums, double* weighted_sums, const Poll& poll) {
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
  switch (common::vector_target()) {
    case common::VectorTarget::kAvx512:
      return avx512::scaled_sums(kernel_code, problem, first, last, weight_sums, weighted_sums,
                                 poll);
    case common::VectorTarget::kAvx2:
      return avx2::scaled_sums(kernel_code, problem, first, last, weight_sums, weighted_sums, poll);
    case common::VectorTarget::kBaseline:
      break;
  }
#endif
  baseline::scaled_sums(kernel_code, problem, first, last, weight_sums, weighted_sums, poll);
}

void scaled_pair_sums(int kernel_code, const ScaledProblem& problem, const TilePair& tiles,
                      const Poll& poll) {
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
  switch (common::vector_target()) {
    case common::VectorTarget::kAvx512:
      return avx512::scaled_pair_sums(kernel_code, problem, tiles, poll);
    case common::VectorTarget::kAvx2:
      return avx2::scaled_pair_sums(kernel_code, problem, tiles, poll);
    case common::VectorTarget::kBaseline:
      break;
  }
#endif
  baseline::scaled_pair_sums(kernel_code, problem, tiles, poll);
}

}  // namespace tarpo::regression
