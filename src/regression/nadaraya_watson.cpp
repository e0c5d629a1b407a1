#include "regression/nadaraya_watson.h"

#include "regression/sweep.h"

// The sweeps are built for AVX-512 and AVX2 besides the portable default and
// picked at load time.  -ffp-contract=off holds in every variant, so each
// produces the same bits as the default.
#if defined(__x86_64__) && defined(__gnu_linux__) && defined(__GNUC__) && !defined(__clang__)
#define TARPO_VECTOR_VARIANTS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TARPO_VECTOR_VARIANTS
#endif

namespace tarpo::regression {
namespace {

TARPO_VECTOR_VARIANTS void sweep_box(const RegressionProblem& p) { sweep<Box>(p); }
TARPO_VECTOR_VARIANTS void sweep_cosine(const RegressionProblem& p) { sweep<Cosine>(p); }
TARPO_VECTOR_VARIANTS void sweep_triangular(const RegressionProblem& p) { sweep<Triangular>(p); }
TARPO_VECTOR_VARIANTS void sweep_epanechnikov(const RegressionProblem& p) {
  sweep<Epanechnikov>(p);
}
TARPO_VECTOR_VARIANTS void sweep_biweight(const RegressionProblem& p) { sweep<Biweight>(p); }
TARPO_VECTOR_VARIANTS void sweep_triweight(const RegressionProblem& p) { sweep<Triweight>(p); }
TARPO_VECTOR_VARIANTS void sweep_gaussian(const RegressionProblem& p) { sweep<Gaussian>(p); }

}  // namespace

void nadaraya_watson_portable(int kernel_code, const RegressionProblem& problem) {
  switch (kernel_code) {
    case 1:
      return sweep_box(problem);
    case 2:
      return sweep_cosine(problem);
    case 3:
      return sweep_triangular(problem);
    case 4:
      return sweep_epanechnikov(problem);
    case 5:
      return sweep_biweight(problem);
    case 6:
      return sweep_triweight(problem);
    case 7:
      return sweep_gaussian(problem);
    default:
      return;
  }
}

void nadaraya_watson(int kernel_code, const RegressionProblem& problem) {
#if defined(TARPO_FUSED_GAUSSIAN)
  if (kernel_code == 7 && fused_multiply_add_available()) return sweep_gaussian_fused(problem);
#endif
  nadaraya_watson_portable(kernel_code, problem);
}

}  // namespace tarpo::regression
