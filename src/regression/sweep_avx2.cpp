// The sweeps for processors with AVX2 and FMA; built with -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this unit must be built with -mavx2 -mfma"
#endif

#include "regression/sweep.h"

namespace tarpo::regression::avx2 {
void sweep(int kernel_code, const RegressionProblem& problem) {
  sweep_kernel(kernel_code, problem);
}
}  // namespace tarpo::regression::avx2
#endif
