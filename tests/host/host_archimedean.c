/* The Archimedean family routines through the exported boundary, looked up by
 * their exact symbols: the generator derivatives at their telling points, every
 * stopping path and outcome code of the two Newton solvers, the warm start and
 * its NaN rule, and the nested Gumbel conditional distribution at its limits.
 * No routine here writes on the console or outside the `count` entries. */
#include "host_test.h"
#include "tarpo.h"

static tarpo_inverseDerivPhiBB_fn* inverse;
static tarpo_CondB6Prob_fn* cond_prob;
static tarpo_getRandomW_B6_fn* draw;

#define LOG2 0.69314718055994530942
#define OMEGA 0.56714329040978387300 /* the root of t = -log(t) */
#define SENTINEL_T 77.0
#define SENTINEL_STATUS 77
#define MAX_TARGETS 4

/* ---- Generator derivatives ------------------------------------------------ */

typedef struct {
  const char* symbol;
  double t, delta, theta; /* theta is not passed to the two-argument routines */
  double expected;        /* NaN: the result must be NaN */
} value_case;

static int is_two_argument(const char* symbol) {
  return strcmp(symbol, TARPO_SYM_PHI_PRIME_GUMBEL) == 0 ||
         strcmp(symbol, TARPO_SYM_PHI_PRIME_PRIME_GUMBEL) == 0 ||
         strcmp(symbol, TARPO_SYM_KC_GUMBEL) == 0 || strcmp(symbol, TARPO_SYM_PRIME_KC_GUMBEL) == 0;
}

static double call_value(const value_case* c) {
  if (is_two_argument(c->symbol))
    return ((tarpo_gumbel_fn*)host_routine(c->symbol))(c->t, c->delta);
  return ((tarpo_generator_fn*)host_routine(c->symbol))(c->t, c->delta, c->theta);
}

static void check_value_routines(void) {
  const value_case cases[] = {
      /* argument order (t, delta, theta) */
      {TARPO_SYM_PHI_PRIME_BB1, 0.5, 2, 1, -8},
      {TARPO_SYM_PHI_PRIME_PRIME_BB1, 0.5, 2, 1, 64},
      {TARPO_SYM_PHI_PRIME_BB1, 0.5, 1, 2, -16},
      /* BB1 and BB7 share 1/t - 1 at delta = theta = 1 */
      {TARPO_SYM_PHI_PRIME_BB1, 0.5, 1, 1, -4},
      {TARPO_SYM_PHI_PRIME_BB7, 0.5, 1, 1, -4},
      {TARPO_SYM_PHI_PRIME_PRIME_BB1, 0.5, 1, 1, 16},
      {TARPO_SYM_PHI_PRIME_PRIME_BB7, 0.5, 1, 1, 16},
      /* BB3 and BB7 reduce to t^-2 - 1 */
      {TARPO_SYM_PHI_PRIME_BB3, 0.5, 2, 1, -16},
      {TARPO_SYM_PHI_PRIME_BB7, 0.5, 2, 1, -16},
      /* BB6 with theta = 1 is Gumbel */
      {TARPO_SYM_PHI_PRIME_BB6, 0.5, 1, 2, -4.0 / 3.0},
      {TARPO_SYM_PHI_PRIME_BB6, 0.5, 2, 1, -4 * LOG2},
      {TARPO_SYM_PHI_PRIME_GUMBEL, 0.5, 2, 0, -4 * LOG2},
      {TARPO_SYM_PHI_PRIME_GUMBEL, 0.5, 1, 0, -2},
      {TARPO_SYM_PHI_PRIME_PRIME_GUMBEL, 0.5, 1, 0, 4},
      /* the Kendall function at t = 1 for any nonzero delta */
      {TARPO_SYM_KC_GUMBEL, 1, 2, 0, 1},
      {TARPO_SYM_KC_GUMBEL, 1, -3, 0, 1},
      {TARPO_SYM_PRIME_KC_GUMBEL, 1, 2, 0, 0.5},
      {TARPO_SYM_PRIME_KC_GUMBEL, 1, 4, 0, 0.75},
      {TARPO_SYM_KC_GUMBEL, 0.5, 2, 0, 0.5 + 0.25 * LOG2},
      /* next to the ends, where the closed forms as written cancel (BB6 at
       * 1 - 1e-6 gave -2.99997e-12): mpmath's values at 1400 bits */
      {TARPO_SYM_PHI_PRIME_BB6, 1 - 1e-6, 1.5, 2, -3.000000000176284e-12},
      {TARPO_SYM_PHI_PRIME_BB1, 1 - 1e-9, 2, 1.5, -4.4999998896063074e-09},
      {TARPO_SYM_PHI_PRIME_BB7, 1e-12, 2, 1.5, -8.888888888891112e+35},
      {TARPO_SYM_PHI_PRIME_BB6, 1e-300, 2, 1.5, -1.380740125580211e+303},
      {TARPO_SYM_PRIME_KC_GUMBEL, 1 - 1e-9, 1, 0, 9.999999722180686e-10},
      /* the forms decide the ends: the BB3 quotient by t log(t) is 0/0 at
       * t = 1; BB2 at t = 0 and BB6, BB7 at t = 1 reach the limits of phi'
       * and phi'' (1 - t enters through log1p(-t), and s^0 is 1) */
      {TARPO_SYM_PHI_PRIME_BB3, 1, 2, 1, NAN},
      {TARPO_SYM_PHI_PRIME_BB3, 1, 0.5, 2.5, NAN},
      {TARPO_SYM_PHI_PRIME_BB2, 0, 1, 1, -INFINITY},
      {TARPO_SYM_PHI_PRIME_BB6, 1, 2, 2, 0},
      {TARPO_SYM_PHI_PRIME_BB7, 1, 2, 2, 0},
      {TARPO_SYM_PHI_PRIME_PRIME_BB7, 1, 2, 2, 4},
      /* outside (0, 1) IEEE arithmetic decides */
      {TARPO_SYM_PHI_PRIME_GUMBEL, 1.5, 2.5, 0, NAN},
      {TARPO_SYM_KC_GUMBEL, -0.5, 1, 0, NAN},
      {TARPO_SYM_PHI_PRIME_GUMBEL, 0, 2, 0, -INFINITY},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const value_case* c = &cases[i];
    host_capture out;
    double result = 0;
    CAPTURED(&out, result = call_value(c));
    if (isnan(c->expected)) {
      if (!isnan(result)) fprintf(stderr, "case %zu: %s gives %g\n", i, c->symbol, result);
      CHECK(isnan(result));
    } else if (isinf(c->expected)) {
      CHECK(result == c->expected);
    } else {
      /* the closed forms round a few times: a few units in the last place */
      if (!(fabs(result - c->expected) <= 1e-14 * fabs(c->expected)))
        fprintf(stderr, "case %zu: %s gives %.17g, expected %.17g\n", i, c->symbol, result,
                c->expected);
      CHECK(fabs(result - c->expected) <= 1e-14 * fabs(c->expected));
    }
    CHECK_TEXT(out.out, "");
    CHECK_TEXT(out.err, "");
  }
}

/* ---- The solvers' common checks ------------------------------------------- */

typedef struct {
  double t[MAX_TARGETS];
  int status[MAX_TARGETS];
} solve_result;

/* The expected t: exact unless `tolerance` > 0; NaN means NaN. */
static int t_matches(double actual, double expected, double tolerance) {
  if (isnan(expected)) return isnan(actual);
  if (tolerance > 0) return fabs(actual - expected) <= tolerance;
  return actual == expected;
}

static void check_solution(const char* name, const solve_result* r, int count,
                           const double* expected_t, const int* expected_status, double tolerance) {
  for (int i = 0; i < count; ++i) {
    if (!t_matches(r->t[i], expected_t[i], tolerance) || r->status[i] != expected_status[i])
      fprintf(stderr, "%s, target %d: t %.17g status %d, expected %.17g status %d\n", name, i,
              r->t[i], r->status[i], expected_t[i], expected_status[i]);
    CHECK(t_matches(r->t[i], expected_t[i], tolerance));
    CHECK(r->status[i] == expected_status[i]);
  }
  /* nothing beyond the count is written */
  for (int i = count < 0 ? 0 : count; i < MAX_TARGETS; ++i) {
    CHECK(r->t[i] == SENTINEL_T);
    CHECK(r->status[i] == SENTINEL_STATUS);
  }
}

/* ---- inverseDerivPhiBB ---------------------------------------------------- */

typedef struct {
  const char* name;
  int family;
  double delta, theta;
  int count;
  double targets[MAX_TARGETS];
  double step_tol, residual_tol;
  int max_iter;
  double expected_t[MAX_TARGETS];
  int expected_status[MAX_TARGETS];
  double tolerance;
} inverse_case;

static solve_result run_inverse(int family, double delta, double theta, int count,
                                const double* targets, double step_tol, double residual_tol,
                                int max_iter) {
  solve_result r;
  host_capture out;
  for (int i = 0; i < MAX_TARGETS; ++i) {
    r.t[i] = SENTINEL_T;
    r.status[i] = SENTINEL_STATUS;
  }
  CAPTURED(&out, inverse(targets, &count, &delta, &theta, r.t, &family, &step_tol, &residual_tol,
                         &max_iter, r.status));
  CHECK_TEXT(out.out, "");
  CHECK_TEXT(out.err, "");
  return r;
}

static void check_inverse_outcomes(void) {
  const inverse_case cases[] = {
      {"count 0", 8, 2, 0, 0, {-2}, 1e-8, 1e-3, 50, {0}, {0}, 0},
      {"count -1", 8, 2, 0, -1, {-2}, 1e-8, 1e-3, 50, {0}, {0}, 0},
      {"maxIter 0", 8, 2, 0, 2, {-2, -3}, 1e-8, 1e-3, 0, {0.5, 0.5}, {0, 0}, 0},
      {"maxIter -3", 8, 2, 0, 2, {-2, -3}, 1e-8, 1e-3, -3, {0.5, 0.5}, {0, 0}, 0},
      {"stepTol above 1", 8, 2, 0, 2, {-2, -3}, 2, 2, 10, {0.5, 0.5}, {1, 1}, 0},
      {"stepTol above 1 only", 8, 2, 0, 1, {-2}, 2, 0.5, 10, {0.5}, {2}, 0},
      {"stepTol exactly 1", 8, 2, 0, 1, {-2}, 1, 1e-3, 10, {0.5}, {3}, 0},
      {"residualTol 1", 8, 2, 0, 1, {-2}, 0.5, 1, 10, {0.5}, {3}, 0},
      {"stepTol NaN", 8, 2, 0, 1, {-2}, NAN, 1e-3, 10, {0.5}, {3}, 0},
      {"residualTol NaN", 8, 2, 0, 1, {-2}, 1e-8, NAN, 10, {0.5}, {3}, 0},
      /* unknown codes end every entered target at once */
      {"code 0", 0, 2, 1, 2, {-2, 0.3}, 1e-8, 1e-8, 50, {0.5, 0.5}, {0, 0}, 0},
      {"code 4", 4, 2, 1, 2, {-2, 0.3}, 1e-8, 1e-8, 50, {0.5, 0.5}, {0, 0}, 0},
      {"code 5", 5, 2, 1, 2, {-2, 0.3}, 1e-8, 1e-8, 50, {0.5, 0.5}, {0, 0}, 0},
      {"code 10", 10, 2, 1, 2, {-2, 0.3}, 1e-8, 1e-8, 50, {0.5, 0.5}, {0, 0}, 0},
      {"code -1", -1, 2, 1, 2, {-2, 0.3}, 1e-8, 1e-8, 50, {0.5, 0.5}, {0, 0}, 0},
      /* ... but are never examined when no step is entered */
      {"code 4, no step", 4, 2, 1, 2, {-2, 0.3}, 2, 2, 50, {0.5, 0.5}, {1, 1}, 0},
      /* phi'(0.5) = -4 exactly: converged on the first step */
      {"converged on the last step", 1, 1, 1, 1, {-4}, 1e-8, 1e-8, 1, {0.5}, {0}, 0},
      {"converged before the limit", 1, 1, 1, 1, {-4}, 1e-8, 1e-8, 2, {0.5}, {1}, 0},
      /* warm start: the first target stops on the residual after exactly four
       * steps (the limit 4 catches it, 5 does not); the second, started at the
       * first's result, needs one */
      {"warm start, limit 4", 8, 2, 0, 2, {-2, -2}, 1e-8, 1e-3, 4, {OMEGA, OMEGA}, {0, 1}, 1e-6},
      {"warm start, limit 5", 8, 2, 0, 2, {-2, -2}, 1e-8, 1e-3, 5, {OMEGA, OMEGA}, {3, 1}, 1e-6},
      {"warm start", 8, 2, 0, 2, {-2, -2}, 1e-8, 1e-3, 50, {OMEGA, OMEGA}, {3, 1}, 1e-6},
      /* safeguards, from the start 0.5 with K(0.5) = 0.8466 and K'(0.5) = 0.6931 */
      /* phi' = -1/t^2, phi'' = 2/t^3: from 0.5 the Newton points of 4 and -12
       * are exactly 1 and 0, accepted as they are */
      {"Newton point exactly 1", 1, 1, 1, 1, {4}, 1e-8, 1e-8, 1, {1}, {0}, 0},
      {"Newton point exactly 0", 1, 1, 1, 1, {-12}, 1e-8, 1e-8, 1, {0}, {0}, 0},
      {"Newton point below 0", 9, 1, 0, 1, {0}, 1e-8, 1e-8, 1, {0.25}, {0}, 0},
      {"Newton point above 1", 9, 1, 0, 1, {1.5}, 1e-8, 1e-8, 1, {0.75}, {0}, 0},
      /* BB1 with delta = 0: phi' and phi'' are exactly 0 at every t */
      {"zero slope, residual > 0", 1, 0, 1, 1, {-0.1}, 1e-8, 1e-8, 1, {0.25}, {0}, 0},
      {"zero slope, residual < 0", 1, 0, 1, 1, {0.1}, 1e-8, 1e-8, 1, {0.75}, {0}, 0},
      {"zero slope and residual", 1, 0, 1, 1, {0}, 1e-8, 1e-8, 5, {NAN}, {3}, 0},
      {"zero slope and residual, limit", 1, 0, 1, 1, {0}, 1e-8, 1e-8, 1, {NAN}, {0}, 0},
      /* the Kendall function t - t log t, solved in order */
      {"Kendall function",
       9,
       1,
       0,
       3,
       {0.3, 0.6, 0.9},
       1e-10,
       1e-10,
       50,
       {0.0872, 0.2525, 0.5875},
       {1, 1, 1},
       5e-5},
      /* a NaN target stops on its NaN step and its successors start afresh */
      {"NaN target",
       8,
       2,
       0,
       3,
       {NAN, -2, -2},
       1e-8,
       1e-3,
       50,
       {NAN, OMEGA, OMEGA},
       {3, 3, 1},
       1e-6},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const inverse_case* c = &cases[i];
    const solve_result r = run_inverse(c->family, c->delta, c->theta, c->count, c->targets,
                                       c->step_tol, c->residual_tol, c->max_iter);
    check_solution(c->name, &r, c->count, c->expected_t, c->expected_status, c->tolerance);
  }
}

/* A NaN target does not spoil the later ones: they come out as in a call
 * without it, bit for bit. */
static void check_nan_carry(void) {
  const double with_nan[] = {NAN, -2, -2};
  const double without[] = {-2, -2};
  const solve_result a = run_inverse(8, 2, 0, 3, with_nan, 1e-8, 1e-3, 50);
  const solve_result b = run_inverse(8, 2, 0, 2, without, 1e-8, 1e-3, 50);
  CHECK(isnan(a.t[0]) && a.status[0] == 3);
  for (int i = 0; i < 2; ++i) {
    CHECK(same_double(a.t[i + 1], b.t[i]));
    CHECK(a.status[i + 1] == b.status[i]);
  }
}

/* Each family's pair is the one its code names: a target made from a known
 * t by the family's own first function is solved back to that t. */
typedef struct {
  int family;
  const char* symbol;
  double delta, theta, t;
} round_trip_case;

static void check_round_trips(void) {
  static const round_trip_case cases[] = {
      {1, TARPO_SYM_PHI_PRIME_BB1, 1.5, 2, 0.3},    {1, TARPO_SYM_PHI_PRIME_BB1, 3, 0.7, 0.6},
      {2, TARPO_SYM_PHI_PRIME_BB2, 0.5, 0.5, 0.4},  {2, TARPO_SYM_PHI_PRIME_BB2, 1, 1.5, 0.7},
      {3, TARPO_SYM_PHI_PRIME_BB3, 1, 1.5, 0.35},   {3, TARPO_SYM_PHI_PRIME_BB3, 0.5, 1, 0.6},
      {6, TARPO_SYM_PHI_PRIME_BB6, 1.5, 2, 0.45},   {6, TARPO_SYM_PHI_PRIME_BB6, 2.5, 1.3, 0.7},
      {7, TARPO_SYM_PHI_PRIME_BB7, 1, 2, 0.4},      {7, TARPO_SYM_PHI_PRIME_BB7, 2, 1.5, 0.65},
      {8, TARPO_SYM_PHI_PRIME_GUMBEL, 1.7, 0, 0.3}, {8, TARPO_SYM_PHI_PRIME_GUMBEL, 3, 0, 0.8},
      {9, TARPO_SYM_KC_GUMBEL, 1.7, 0, 0.3},        {9, TARPO_SYM_KC_GUMBEL, 3, 0, 0.8},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const round_trip_case* c = &cases[i];
    const value_case v = {c->symbol, c->t, c->delta, c->theta, 0};
    const double target = call_value(&v);
    const solve_result r =
        run_inverse(c->family, c->delta, c->theta, 1, &target, 1e-12, 1e-12, 100);
    /* stopped by a tolerance before the limit, close to the root */
    if (!(fabs(r.t[0] - c->t) <= 1e-10))
      fprintf(stderr, "round trip %zu: t %.17g status %d\n", i, r.t[0], r.status[0]);
    CHECK(r.status[0] >= 1 && r.status[0] <= 3);
    CHECK(fabs(r.t[0] - c->t) <= 1e-10);
  }
}

/* ---- CondB6Prob ----------------------------------------------------------- */

static void check_conditional_probability(void) {
  static const double grid[] = {0.05, 0.3, 0.6, 0.95};
  static const double parameters[][2] = {{1.5, 2.5}, {2, 2}, {1, 3}, {3, 4}}; /* outer, inner */
  for (size_t a = 0; a < 4; ++a) {
    for (size_t b = 0; b < 4; ++b) {
      for (size_t k = 0; k < 4; ++k) {
        const double u = grid[a], v = grid[b], outer = parameters[k][0], inner = parameters[k][1];
        double prob = 0, deriv = 0;
        /* at w = 1: probability 1 up to rounding, density 0 when outer > 1 */
        cond_prob(u, v, 1, outer, inner, &prob, &deriv);
        CHECK(fabs(prob - 1) <= 1e-14);
        if (outer > 1) CHECK(deriv == 0);
        /* a proper nesting gives a distribution strictly inside (0, 1) */
        for (size_t c = 0; c < 4; ++c) {
          cond_prob(u, v, grid[c], outer, inner, &prob, &deriv);
          CHECK(prob > 0 && prob < 1 && deriv > 0);
        }
        /* independence: outer = inner = 1 gives w and density 1 */
        for (size_t c = 0; c < 4; ++c) {
          cond_prob(u, v, grid[c], 1, 1, &prob, &deriv);
          CHECK(fabs(prob - grid[c]) <= 1e-14);
          CHECK(fabs(deriv - 1) <= 1e-14);
        }
      }
    }
  }
  /* prob is written before probDeriv: through one address the density remains */
  {
    double both = 0, prob = 0, deriv = 0;
    host_capture out;
    CAPTURED(&out, cond_prob(0.3, 0.6, 0.4, 1.5, 2.5, &both, &both));
    cond_prob(0.3, 0.6, 0.4, 1.5, 2.5, &prob, &deriv);
    CHECK(same_double(both, deriv) && !same_double(prob, deriv));
    CHECK_TEXT(out.out, "");
    CHECK_TEXT(out.err, "");
  }
}

/* ---- getRandomW_B6 -------------------------------------------------------- */

typedef struct {
  const char* name;
  int count;
  double targets[MAX_TARGETS], u[MAX_TARGETS], v[MAX_TARGETS];
  double outer, inner;
  double step_tol, residual_tol;
  int max_iter;
  double expected_w[MAX_TARGETS];
  int expected_status[MAX_TARGETS];
} draw_case;

static solve_result run_draws(int count, const double* targets, const double* u, const double* v,
                              double outer, double inner, double step_tol, double residual_tol,
                              int max_iter) {
  solve_result r;
  double targets_copy[MAX_TARGETS], u_copy[MAX_TARGETS], v_copy[MAX_TARGETS];
  host_capture out;
  for (int i = 0; i < MAX_TARGETS; ++i) {
    r.t[i] = SENTINEL_T;
    r.status[i] = SENTINEL_STATUS;
    targets_copy[i] = i < count ? targets[i] : 0;
    u_copy[i] = i < count ? u[i] : 0;
    v_copy[i] = i < count ? v[i] : 0;
  }
  CAPTURED(&out, draw(targets_copy, &count, u_copy, v_copy, &outer, &inner, r.t, &step_tol,
                      &residual_tol, &max_iter, r.status));
  CHECK_TEXT(out.out, "");
  CHECK_TEXT(out.err, "");
  return r;
}

static void check_draw_outcomes(void) {
  /* With u = v = 1 the pair part is 0, and with outer > 2 both the probability
   * and the density are exactly 0 at every w. */
  const draw_case cases[] = {
      {"count 0", 0, {0.3}, {0.4}, {0.5}, 1.5, 2.5, 1e-8, 1e-8, 50, {0}, {0}},
      {"count -2", -2, {0.3}, {0.4}, {0.5}, 1.5, 2.5, 1e-8, 1e-8, 50, {0}, {0}},
      {"maxIter 0",
       2,
       {0.3, 0.7},
       {0.4, 0.2},
       {0.5, 0.8},
       1.5,
       2.5,
       1e-8,
       1e-8,
       0,
       {0.5, 0.5},
       {0, 0}},
      {"maxIter -1", 1, {0.3}, {0.4}, {0.5}, 1.5, 2.5, 1e-8, 1e-8, -1, {0.5}, {0}},
      {"stepTol above 1", 1, {0.3}, {0.4}, {0.5}, 1.5, 2.5, 2, 2, 10, {0.5}, {1}},
      {"stepTol above 1 only", 1, {0.3}, {0.4}, {0.5}, 1.5, 2.5, 2, 0.5, 10, {0.5}, {2}},
      {"stepTol exactly 1", 1, {0.3}, {0.4}, {0.5}, 1.5, 2.5, 1, 1e-8, 10, {0.5}, {3}},
      {"residualTol 1", 1, {0.3}, {0.4}, {0.5}, 1.5, 2.5, 0.5, 1, 10, {0.5}, {3}},
      {"zero density, residual < 0", 1, {0.3}, {1}, {1}, 3, 4, 1e-8, 1e-8, 1, {0.75}, {0}},
      {"zero density, residual > 0", 1, {-0.3}, {1}, {1}, 3, 4, 1e-8, 1e-8, 1, {0.25}, {0}},
      {"zero density and residual", 1, {0}, {1}, {1}, 3, 4, 1e-8, 1e-8, 5, {NAN}, {3}},
      {"zero density and residual, limit", 1, {0}, {1}, {1}, 3, 4, 1e-8, 1e-8, 1, {NAN}, {0}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const draw_case* c = &cases[i];
    const solve_result r = run_draws(c->count, c->targets, c->u, c->v, c->outer, c->inner,
                                     c->step_tol, c->residual_tol, c->max_iter);
    check_solution(c->name, &r, c->count, c->expected_w, c->expected_status, 0);
  }
}

/* Draws solve their equations, each from 0.5 afresh: a batch gives what the
 * draws give one by one, and a draw converged on its last allowed step
 * reports the step limit. */
static void check_draws_solve(void) {
  const double targets[] = {0.05, 0.5, 0.93, 0.999};
  const double u[] = {0.3, 0.8, 0.1, 0.6};
  const double v[] = {0.6, 0.2, 0.15, 0.5};
  const double outer = 1.5, inner = 2.5;
  const solve_result batch = run_draws(4, targets, u, v, outer, inner, 1e-12, 1e-12, 100);
  for (int i = 0; i < 4; ++i) {
    double prob = 0, deriv = 0;
    const solve_result alone =
        run_draws(1, &targets[i], &u[i], &v[i], outer, inner, 1e-12, 1e-12, 100);
    CHECK(batch.status[i] == 1);
    CHECK(same_double(batch.t[i], alone.t[0]) && alone.status[0] == 1);
    cond_prob(u[i], v[i], batch.t[i], outer, inner, &prob, &deriv);
    CHECK(fabs(prob - targets[i]) <= 1e-12);
  }
  {
    int limit = 1;
    solve_result before = run_draws(1, targets, u, v, outer, inner, 1e-12, 1e-12, limit);
    solve_result now = before;
    while (now.status[0] == 0 && limit < 100) {
      before = now;
      now = run_draws(1, targets, u, v, outer, inner, 1e-12, 1e-12, ++limit);
    }
    CHECK(now.status[0] == 1 && limit > 1);
    CHECK(before.status[0] == 0 && same_double(before.t[0], now.t[0]));
  }
}

int main(int argc, char** argv) {
  host_recorded_error failures = {"", 0};
  tarpo_set_error_handler_fn* set_handler;
  host_open(argc, argv);
  /* None of these routines has a failure, whatever its arguments. */
  set_handler = (tarpo_set_error_handler_fn*)host_routine("tarpo_set_error_handler");
  set_handler(host_record_error, &failures);
  inverse = (tarpo_inverseDerivPhiBB_fn*)host_routine("inverseDerivPhiBB");
  cond_prob = (tarpo_CondB6Prob_fn*)host_routine(TARPO_SYM_COND_B6_PROB);
  draw = (tarpo_getRandomW_B6_fn*)host_routine(TARPO_SYM_GET_RANDOM_W_B6);
  check_value_routines();
  check_inverse_outcomes();
  check_nan_carry();
  check_round_trips();
  check_conditional_probability();
  check_draw_outcomes();
  check_draws_solve();
  CHECK(failures.calls == 0);
  set_handler(NULL, NULL);
  return host_finish();
}
