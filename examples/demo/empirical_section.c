/* The empirical copula of the sample: its distribution function, its values on
 * a small grid, a joint histogram with its cumulative counts, and the two
 * highest points per unit bin of x. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "demo.h"
#include "tarpo.h"

enum { GRID_LINES = DEMO_PAIRS + 1, BINS = 6, SLOTS = 8 };

static const double* sort_key;
static int compare_by_key(const void* a, const void* b) {
  const double ka = sort_key[*(const int*)a];
  const double kb = sort_key[*(const int*)b];
  return (ka > kb) - (ka < kb);
}

static void order_of(const double* values, int* order) {
  for (int i = 0; i < DEMO_PAIRS; ++i) order[i] = i;
  sort_key = values;
  qsort(order, DEMO_PAIRS, sizeof order[0], compare_by_key);
}

/* Position 0 of each array is a grid line below every point; point j >= 1 is
 * the pair with the j-th smallest x, and yIndex[j] the position of its y. */
typedef struct {
  double x_sorted[GRID_LINES];
  double y_sorted[GRID_LINES];
  int y_index[GRID_LINES];
  double y_by_x[DEMO_PAIRS];
} copula_sample;

static void make_copula_sample(const demo_sample* sample, copula_sample* c) {
  int by_x[DEMO_PAIRS];
  int by_y[DEMO_PAIRS];
  int y_position[DEMO_PAIRS];
  order_of(sample->x, by_x);
  order_of(sample->y, by_y);
  for (int r = 0; r < DEMO_PAIRS; ++r) y_position[by_y[r]] = r + 1;
  c->x_sorted[0] = -HUGE_VAL;
  c->y_sorted[0] = -HUGE_VAL;
  c->y_index[0] = 0;
  for (int r = 0; r < DEMO_PAIRS; ++r) {
    c->x_sorted[r + 1] = sample->x[by_x[r]];
    c->y_sorted[r + 1] = sample->y[by_y[r]];
    c->y_index[r + 1] = y_position[by_x[r]];
    c->y_by_x[r] = sample->y[by_x[r]];
  }
}

static void show_distribution_function(void* library, const copula_sample* c) {
  tarpo_empirfunc_fn* empirfunc = (tarpo_empirfunc_fn*)demo_symbol(library, "empirfunc");
  const double values[] = {-2, -1, 0, 1, 2};
  int steps[] = {-1, -1, -1, -1, -1};
  const int n_values = 5;
  const int n_sample = DEMO_PAIRS;
  printf("empirfunc writes: ");
  fflush(stdout);
  empirfunc(values, c->x_sorted + 1, &n_values, &n_sample, steps);
  printf("F_n(x) of x at -2, -1, 0, 1, 2:");
  for (int i = 0; i < n_values; ++i) printf(" %.3f", steps[i] / (double)DEMO_PAIRS);
  printf("  (normal: 0.023 0.159 0.500 0.841 0.977)\n");
}

static void show_copula_grid(void* library, const copula_sample* c) {
  tarpo_interpcopR_fn* interpcopR = (tarpo_interpcopR_fn*)demo_symbol(library, "interpcopR");
  const double levels[] = {0.1, 0.25, 0.5, 0.75, 0.9};
  double u[25];
  double v[25];
  double value[25];
  const int lines = GRID_LINES;
  const int queries = 25;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      u[5 * i + j] = levels[i];
      v[5 * i + j] = levels[j];
    }
  }
  interpcopR(c->x_sorted, c->y_sorted, c->y_index, &lines, u, v, &queries, value);
  printf("\nEmpirical copula C(u, v) by interpcopR, beside independence [uv]\n");
  printf("  u \\ v ");
  for (int j = 0; j < 5; ++j) printf("%14.2f", levels[j]);
  printf("\n");
  for (int i = 0; i < 5; ++i) {
    printf("  %5.2f ", levels[i]);
    for (int j = 0; j < 5; ++j) printf("  %.3f [%.3f]", value[5 * i + j], levels[i] * levels[j]);
    printf("\n");
  }
}

static void show_histogram(void* library, const demo_sample* sample) {
  tarpo_jointDensity_fn* jointDensity =
      (tarpo_jointDensity_fn*)demo_symbol(library, "jointDensity");
  tarpo_empircop_fn* empircop = (tarpo_empircop_fn*)demo_symbol(library, TARPO_SYM_EMPIRCOP);
  /* Breaks 0..6 shifted by 3: bins (-3, -2], ..., (1, 2], and (2, +inf). */
  const double breaks[BINS + 1] = {0, 1, 2, 3, 4, 5, 6};
  const double shift = 3.0;
  const int n = DEMO_PAIRS;
  int m = BINS;
  double hist[BINS * BINS] = {0};
  int cells[BINS * BINS];
  int cum[BINS * BINS];
  jointDensity(sample->x, sample->y, &n, breaks, breaks, &m, NULL, hist, &shift, &shift);
  printf("\nJoint histogram by jointDensity (rows: y bin, columns: x bin; last bin open above)\n");
  printf("  y \\ x  (-3,-2] (-2,-1]  (-1,0]   (0,1]   (1,2]  (2,..)\n");
  for (int b = BINS - 1; b >= 0; --b) {
    printf("  bin %d ", b);
    for (int a = 0; a < BINS; ++a) printf("%8.0f", hist[a + BINS * b]);
    printf("\n");
  }
  /* Row r of the count table is the y bin, column c the x bin. */
  for (int i = 0; i < BINS * BINS; ++i) cells[i] = (int)hist[i];
  printf("empircop writes: ");
  fflush(stdout);
  empircop(&m, cells, cum);
  printf("points with -3 < x <= 0 and -3 < y <= 0: %d (of %d)\n", cum[2 * BINS + 2], n);
}

static void show_peaks(void* library, const copula_sample* c) {
  tarpo_get2peaks_fn* get2peaks = (tarpo_get2peaks_fn*)demo_symbol(library, TARPO_SYM_GET2PEAKS);
  double bin_coord[DEMO_PAIRS];
  double heights[DEMO_PAIRS];
  double largest[SLOTS];
  double second[SLOTS];
  int slots = SLOTS;
  int n = DEMO_PAIRS;
  int gap = 0;
  /* Unit bins of x + 4: bin c holds the points with c - 4 <= x < c - 3. */
  for (int i = 0; i < DEMO_PAIRS; ++i) {
    bin_coord[i] = c->x_sorted[i + 1] + 4.0;
    heights[i] = c->y_by_x[i];
  }
  get2peaks(bin_coord, heights, largest, second, &slots, NULL, &n, &gap);
  printf(
      "\nTwo largest y per unit bin of x by get2peaks (slot k holds the k-th bin with points)\n");
  for (int k = 0; k < SLOTS; ++k) {
    printf("  slot %d: largest %9.4f  second %9.4f\n", k, largest[k], second[k]);
  }
  printf("  gap flag %d (1: a slot's bin number differs from its index)\n\n", gap);
}

void demo_empirical_copula(void* library, const demo_sample* sample) {
  static copula_sample c;
  make_copula_sample(sample, &c);
  printf("== Empirical copula ==\n");
  show_distribution_function(library, &c);
  show_copula_grid(library, &c);
  show_histogram(library, sample);
  show_peaks(library, &c);
}
