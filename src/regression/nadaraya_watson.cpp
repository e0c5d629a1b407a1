// The one dispatcher of the sweeps: the variant is picked once per call, from
// what the processor runs.
#include "regression/nadaraya_watson.h"

#include "common/cpu_features.h"

namespace tarpo::regression {

// TARPO_BASELINE_ONLY: a build that cannot give single units their own
// instruction-set flags (the R package's) compiles the baseline sweep alone.
void nadaraya_watson(int kernel_code, const RegressionProblem& problem) {
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
  switch (common::vector_target()) {
    case common::VectorTarget::kAvx512:
      return avx512::sweep(kernel_code, problem);
    case common::VectorTarget::kAvx2:
      return avx2::sweep(kernel_code, problem);
    case common::VectorTarget::kBaseline:
      break;
  }
#endif
  baseline::sweep(kernel_code, problem);
}

}  // namespace tarpo::regression
