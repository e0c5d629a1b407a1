/* Kernel regression: a noisy sample of y = sin(2 pi x) fitted at a few points
 * with the Gaussian and the Epanechnikov kernels, beside the true curve. */
#include <math.h>
#include <stdio.h>

#include "demo.h"
#include "tarpo.h"

enum { DESIGN = 400, EVAL = 9 };

static void fit(tarpo_kreg_fn* kreg_call, const double* x, const double* y, const double* at,
                int code, double bandwidth, double* estimates) {
  const int n_design = DESIGN, n_dims = 1, n_eval = EVAL;
  printf("kreg (kernel %d) writes: ", code);
  fflush(stdout);
  kreg_call(x, y, at, estimates, &n_design, &n_dims, &n_eval, &code, &bandwidth);
}

void demo_kernel_regression(void* library, const demo_sample* sample) {
  const double pi = 3.14159265358979323846;
  static double x[DESIGN];
  static double y[DESIGN];
  double at[EVAL];
  double gaussian[EVAL];
  double epanechnikov[EVAL];
  unsigned long long state = 4242ULL;
  (void)sample;
  for (int i = 0; i < DESIGN; ++i) {
    x[i] = demo_uniform(&state);
    /* noise uniform on (-0.5, 0.5): standard deviation about 0.29 */
    y[i] = sin(2.0 * pi * x[i]) + (demo_uniform(&state) - 0.5);
  }
  for (int j = 0; j < EVAL; ++j) at[j] = 0.1 * (j + 1);

  tarpo_kreg_fn* kreg_call = (tarpo_kreg_fn*)demo_symbol(library, "kreg");
  printf("== Kernel regression ==\n");
  printf(
      "%d noisy points of y = sin(2 pi x); the bandwidth of kernels 4 to 7 is a squared radius\n",
      DESIGN);
  fit(kreg_call, x, y, at, 7, 0.05 * 0.05, gaussian);
  fit(kreg_call, x, y, at, 4, 0.12 * 0.12, epanechnikov);
  printf("     x   sin(2 pi x)   Gaussian   Epanechnikov\n");
  for (int j = 0; j < EVAL; ++j) {
    printf("  %.2f   %10.4f   %8.4f   %12.4f\n", at[j], sin(2.0 * pi * at[j]), gaussian[j],
           epanechnikov[j]);
  }
  printf("\n");
}
