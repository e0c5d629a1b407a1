// The Nadaraya-Watson sums of kreg: vectorised across evaluation points, so
// that each point's sums still run over the design points in ascending order.
#ifndef TARPO_REGRESSION_NADARAYA_WATSON_H
#define TARPO_REGRESSION_NADARAYA_WATSON_H

namespace tarpo::regression {

// Evaluation points handled side by side.
inline constexpr int kLanes = 8;

// Design and evaluation points one row per point, coordinates side by side.
struct RegressionProblem {
  const double* design;     // n_design x n_dims
  const double* responses;  // n_design
  const double* eval;       // n_eval x n_dims
  double* estimates;        // n_eval, written in ascending order
  int n_design;
  int n_dims;
  int n_eval;
  double bandwidth;
  // kLanes x n_dims doubles for the coordinates of one block of evaluation
  // points, or null: then each block's coordinates are read from eval's rows.
  double* lane_block;
};

// Writes estimates[0..n_eval) in order with the kernel of `kernel_code`
// (1 to 7; the caller has rejected any other).  A zero weight sum at point j
// fails with the division-by-zero message after estimates[0..j) are written.
void nadaraya_watson(int kernel_code, const RegressionProblem& problem);

// The same, never with the fused-multiply-add exponential: what processors
// without it run.
void nadaraya_watson_portable(int kernel_code, const RegressionProblem& problem);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARPO_FUSED_GAUSSIAN 1
// Whether the processor has AVX2 and fused multiply-add.
bool fused_multiply_add_available();
// The Gaussian sweep with an exponential built on fused multiply-adds; the
// distances and the sums keep the arithmetic of the plain loop.  Only where
// fused_multiply_add_available().
void sweep_gaussian_fused(const RegressionProblem& problem);
// exp(x[l]) for kLanes arguments by the same exponential, for its tests.
void exp_fused(const double* x, double* result);
#endif

}  // namespace tarpo::regression

#endif  // TARPO_REGRESSION_NADARAYA_WATSON_H
