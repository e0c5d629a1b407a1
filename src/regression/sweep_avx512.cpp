// The sweeps for processors with AVX-512F; built with -mavx512f -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX512F__) || !defined(__FMA__)
#error "this unit must be built with -mavx512f -mavx2 -mfma"
#endif

#include "regression/sweep.h"

namespace tarpo::regression::avx512 {
void sweep(int kernel_code, const RegressionProblem& problem) {
  sweep_kernel(kernel_code, problem);
}
}  // namespace tarpo::regression::avx512
#endif
