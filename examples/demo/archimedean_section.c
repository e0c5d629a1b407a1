/* Archimedean families: invert the Gumbel generator derivative, then draw the
 * third variable of a nested Gumbel copula given pairs taken from the sample. */
#include <math.h>
#include <stdio.h>

#include "demo.h"
#include "tarpo.h"

#define DEMO_TARGETS 4
#define DEMO_DRAWS 5

static void invert_gumbel(void* library) {
  tarpo_inverseDerivPhiBB_fn* inverse =
      (tarpo_inverseDerivPhiBB_fn*)demo_symbol(library, "inverseDerivPhiBB");
  tarpo_gumbel_fn* phi_prime = (tarpo_gumbel_fn*)demo_symbol(library, TARPO_SYM_PHI_PRIME_GUMBEL);
  const double targets[DEMO_TARGETS] = {-1, -2, -4, -8};
  const int count = DEMO_TARGETS, family = 8, max_iter = 50;
  const double delta = 2, theta = 0, step_tol = 1e-12, residual_tol = 1e-12;
  double t[DEMO_TARGETS];
  int status[DEMO_TARGETS];
  inverse(targets, &count, &delta, &theta, t, &family, &step_tol, &residual_tol, &max_iter, status);
  printf("Gumbel generator, delta = 2: t with phi'(t) = y (family 8)\n");
  printf("  %6s  %12s  %6s  %12s\n", "y", "t", "status", "phi'(t)");
  for (int i = 0; i < count; ++i)
    printf("  %6g  %12.8f  %6d  %12.8f\n", targets[i], t[i], status[i], phi_prime(t[i], delta));
}

/* The normal distribution function turns the sample's margins into uniforms. */
static double normal_cdf(double x) { return 0.5 * erfc(-x / sqrt(2.0)); }

static void draw_conditionals(void* library, const demo_sample* sample) {
  tarpo_getRandomW_B6_fn* draw =
      (tarpo_getRandomW_B6_fn*)demo_symbol(library, TARPO_SYM_GET_RANDOM_W_B6);
  tarpo_CondB6Prob_fn* cond = (tarpo_CondB6Prob_fn*)demo_symbol(library, TARPO_SYM_COND_B6_PROB);
  unsigned long long state = 7ULL;
  double targets[DEMO_DRAWS], u[DEMO_DRAWS], v[DEMO_DRAWS], w[DEMO_DRAWS];
  int count = DEMO_DRAWS, max_iter = 100, status[DEMO_DRAWS];
  double outer = 1.5, inner = 2.5, step_tol = 1e-12, residual_tol = 1e-12;
  for (int i = 0; i < count; ++i) {
    targets[i] = demo_uniform(&state);
    u[i] = normal_cdf(sample->x[i]);
    v[i] = normal_cdf(sample->y[i]);
  }
  draw(targets, &count, u, v, &outer, &inner, w, &step_tol, &residual_tol, &max_iter, status);
  printf("Nested Gumbel copula, outer 1.5, inner 2.5: W given (u, v) from uniform targets\n");
  printf("  %8s  %8s  %8s  %10s  %6s  %12s\n", "u", "v", "target", "w", "status", "P(W<=w|u,v)");
  for (int i = 0; i < count; ++i) {
    double prob = 0, density = 0;
    cond(u[i], v[i], w[i], outer, inner, &prob, &density);
    printf("  %8.4f  %8.4f  %8.4f  %10.6f  %6d  %12.8f\n", u[i], v[i], targets[i], w[i], status[i],
           prob);
  }
}

void demo_archimedean(void* library, const demo_sample* sample) {
  printf("== Archimedean copula families ==\n");
  invert_gumbel(library);
  draw_conditionals(library, sample);
  printf("status: 0 step limit, 1 step and residual converged, 2 step only, 3 residual only\n\n");
}
