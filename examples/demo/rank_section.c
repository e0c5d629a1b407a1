/* Rank correlations of the sample, beside their population values. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "demo.h"
#include "tarpo.h"

static const double* sort_key;
static int compare_by_key(const void* a, const void* b) {
  const double ka = sort_key[*(const int*)a];
  const double kb = sort_key[*(const int*)b];
  return (ka > kb) - (ka < kb);
}

/* 0-based ranks of `values` (no ties in a continuous sample). */
static void rank_of(const double* values, int n, int* rank) {
  int order[DEMO_PAIRS];
  for (int i = 0; i < n; ++i) order[i] = i;
  sort_key = values;
  qsort(order, (size_t)n, sizeof order[0], compare_by_key);
  for (int r = 0; r < n; ++r) rank[order[r]] = r;
}

void demo_rank_correlations(void* library, const demo_sample* sample) {
  const double pi = 3.14159265358979323846;
  int rank_x[DEMO_PAIRS];
  int rank_y[DEMO_PAIRS];
  int ranks[DEMO_PAIRS];
  rank_of(sample->x, DEMO_PAIRS, rank_x);
  rank_of(sample->y, DEMO_PAIRS, rank_y);
  /* ranks[i]: rank of y for the pair whose x has rank i. */
  for (int i = 0; i < DEMO_PAIRS; ++i) ranks[rank_x[i]] = rank_y[i];

  tarpo_rank_correlation_fn* rho_routine =
      (tarpo_rank_correlation_fn*)demo_symbol(library, "rho_EC");
  tarpo_rank_correlation_fn* tau_routine =
      (tarpo_rank_correlation_fn*)demo_symbol(library, "tau_EC");
  const int n = DEMO_PAIRS;
  double rho = 0.0;
  double tau = 0.0;
  printf("== Rank correlations ==\n");
  printf("rho_EC writes: ");
  fflush(stdout);
  rho_routine(NULL, NULL, ranks, &n, &rho);
  printf("tau_EC writes: ");
  fflush(stdout);
  tau_routine(NULL, NULL, ranks, &n, &tau);
  printf("Spearman's rho %.4f (population %.4f)\n", rho, 6.0 / pi * asin(DEMO_CORRELATION / 2));
  printf("Kendall's tau  %.4f (population %.4f)\n\n", tau, 2.0 / pi * asin(DEMO_CORRELATION));
}
