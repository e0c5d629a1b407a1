/* rho_EC and tau_EC through the exported boundary: results, console lines,
 * every failure with its text on stderr or through a handler, and the host
 * process going on after each. */
#include "host_test.h"
#include "tarpo.h"

static tarpo_rank_correlation_fn* rho_routine;
static tarpo_rank_correlation_fn* tau_routine;
static tarpo_set_error_handler_fn* set_handler;

/* Only the first n ranks count; the array is sized for the longest case. */
typedef struct {
  int ranks[4];
  int n;
  double rho;
  const char* rho_line;
  double tau;
  const char* tau_line;
} rank_case;

static void check_results(void) {
  /* Worked for {1, 0, 2}: the squared rank differences sum to 2, so rho is 1 - 6 * 2 / (3 * 8) =
     0.5; two pairs rise and one falls, so tau is (2 - 1) / 3. Tied ranks are not refused: {0, 0}
     gives a rho of 3, outside the usual range, and its tied pair counts as falling. */
  static const rank_case cases[] = {
      {{0, 1}, 2, 1.0, "1\n", 1.0, "1\n"},
      {{1, 0}, 2, -1.0, "-1\n", -1.0, "-1\n"},
      {{0, 1, 2}, 3, 1.0, "1\n", 1.0, "1\n"},
      {{1, 0, 2}, 3, 0.5, "0.5\n", 1.0 / 3.0, "0.333333\n"},
      {{2, 0, 1}, 3, -0.5, "-0.5\n", -1.0 / 3.0, "-0.333333\n"},
      {{3, 1, 0, 2}, 4, -0.4, "-0.4\n", -1.0 / 3.0, "-0.333333\n"},
      {{0, 0}, 2, 3.0, "3\n", -1.0, "-1\n"},
      {{0}, 1, NAN, "-nan\n", NAN, "-nan\n"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const rank_case* c = &cases[i];
    host_capture out;
    double rho = 99.0;
    double tau = 99.0;
    CAPTURED(&out, rho_routine(NULL, NULL, c->ranks, &c->n, &rho));
    if (isnan(c->rho)) {
      CHECK(isnan(rho));
      /* The printed sign of a NaN is not dependable, so both spellings pass and the table's line
         goes unused. */
      CHECK(strcmp(out.out, "nan\n") == 0 || strcmp(out.out, "-nan\n") == 0);
    } else {
      CHECK(fabs(rho - c->rho) <= 1e-15);
      CHECK_TEXT(out.out, c->rho_line);
    }
    CHECK_TEXT(out.err, "");
    CAPTURED(&out, tau_routine(NULL, NULL, c->ranks, &c->n, &tau));
    if (isnan(c->tau)) {
      CHECK(isnan(tau));
      CHECK(strcmp(out.out, "nan\n") == 0 || strcmp(out.out, "-nan\n") == 0);
    } else {
      /* tau must match to the last bit, while rho above is allowed a rounding error. */
      CHECK(tau == c->tau);
      CHECK_TEXT(out.out, c->tau_line);
    }
    CHECK_TEXT(out.err, "");
  }
}

/* tau accepts any values and any n; rho refuses what its table could not hold. */
static void check_tau_edges(void) {
  /* Only the order of the values matters to tau, so 10, 20, 30 gives 1 like 0, 1, 2. */
  static const int values[] = {10, 20, 30};
  static const int unranked[] = {0, 5, 2};
  const int three = 3;
  const int zero = 0;
  const int minus_two = -2;
  double tau = 99.0;
  host_capture out;
  CAPTURED(&out, tau_routine(NULL, NULL, values, &three, &tau));
  CHECK(tau == 1.0);
  CAPTURED(&out, tau_routine(NULL, NULL, unranked, &three, &tau));
  CHECK(tau == 1.0 / 3.0);
  CAPTURED(&out, tau_routine(NULL, NULL, values, &zero, &tau));
  CHECK(isnan(tau));
  CAPTURED(&out, tau_routine(NULL, NULL, values, &minus_two, &tau));
  /* Both results fit a pair count of zero divided by n(n - 1) / 2: 0 / 0 is NaN for n = 0, and 0 /
     3 is 0 for n = -2. */
  CHECK(tau == 0.0);
  CHECK_TEXT(out.out, "0\n");
}

typedef struct {
  const int* ranks;
  int n;
  const char* message;
} failure_case;

static void check_failures(void) {
  static const int unranked[] = {0, 5, 2};
  static const int one[] = {1};
  /* Dimension 1 is reported when n is 0 or -2, dimension 2 when a rank is not below n, as 5 with n
     = 3 or 1 with n = 1. The last two sizes far exceed the three ranks supplied, so the failure
     has to come before the ranks are read that far. */
  const failure_case cases[] = {
      {unranked, 0, "2D range error: dimension 1"}, {unranked, -2, "2D range error: dimension 1"},
      {unranked, 3, "2D range error: dimension 2"}, {one, 1, "2D range error: dimension 2"},
      {unranked, 23080, "out of memory"},           {unranked, -23080, "out of memory"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const failure_case* c = &cases[i];
    char expected[256];
    host_capture out;
    host_recorded_error record = {"", 0};
    /* Must survive both calls below: a failed call leaves the caller's result alone. */
    double rho = 42.0;

    /* Default report: one line on standard error, nothing on standard output. */
    CAPTURED(&out, rho_routine(NULL, NULL, c->ranks, &c->n, &rho));
    snprintf(expected, sizeof expected, "tarpo: %s\n", c->message);
    CHECK_TEXT(out.err, expected);
    CHECK_TEXT(out.out, "");
    CHECK(rho == 42.0);

    /* With a handler: the exact text reaches it, and nothing is printed. */
    set_handler(host_record_error, &record);
    CAPTURED(&out, rho_routine(NULL, NULL, c->ranks, &c->n, &rho));
    /* The handler holds the address of this iteration's record, so it is removed before that ends. */
    set_handler(NULL, NULL);
    CHECK(record.calls == 1);
    CHECK_TEXT(record.message, c->message);
    CHECK_TEXT(out.err, "");
    CHECK_TEXT(out.out, "");
    CHECK(rho == 42.0);
  }

  /* The process goes on, and the next good call succeeds. */
  {
    static const int good[] = {1, 0, 2};
    const int n = 3;
    double rho = 0.0;
    host_capture out;
    CAPTURED(&out, rho_routine(NULL, NULL, good, &n, &rho));
    CHECK(rho == 0.5);
    CHECK_TEXT(out.out, "0.5\n");
  }
}

/* A large permutation: both routines agree with the closed forms. */
static void check_large_permutation(void) {
  /* An enum constant can size a static array in C, where a const int cannot; count exists because
     the routines take n by address. */
  enum { n = 20000 };
  static int ranks[n];
  double rho = 0.0;
  double tau = 0.0;
  const int count = n;
  host_capture out;
  /* Strictly falling ranks: every pair falls, so tau is exactly -1, while rho gets a tolerance for
     rounding over the long sum. */
  for (int i = 0; i < n; ++i) ranks[i] = n - 1 - i;
  CAPTURED(&out, rho_routine(NULL, NULL, ranks, &count, &rho));
  CAPTURED(&out, tau_routine(NULL, NULL, ranks, &count, &tau));
  CHECK(fabs(rho + 1.0) < 1e-12);
  CHECK(tau == -1.0);
}

int main(int argc, char** argv) {
  host_open(argc, argv);
  rho_routine = (tarpo_rank_correlation_fn*)host_routine("rho_EC");
  tau_routine = (tarpo_rank_correlation_fn*)host_routine("tau_EC");
  set_handler = (tarpo_set_error_handler_fn*)host_routine("tarpo_set_error_handler");
  check_results();
  check_tau_edges();
  check_failures();
  /* Running after the failures, this also shows that large calls still work once memory errors
     have been reported. */
  check_large_permutation();
  return host_finish();
}
