// The sweeps for any processor of the architecture (SSE2 on x86-64).
#include "regression/sweep.h"

namespace tarpo::regression::baseline {
void sweep(int kernel_code, const RegressionProblem& problem) {
  sweep_kernel(kernel_code, problem);
}
}  // namespace tarpo::regression::baseline
