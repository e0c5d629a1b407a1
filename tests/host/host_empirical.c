/* The empirical copula routines through the exported boundary: their symbols,
 * results, and exactly what each writes on descriptors 1 and 2. */
#include "host_test.h"
#include "tarpo.h"

/* These stay null until main looks the routines up, so the lookups must precede the checks. */
static tarpo_empirfunc_fn* empirfunc_call;
static tarpo_empircop_fn* empircop_call;
static tarpo_interpcopR_fn* interpcop_call;
static tarpo_jointDensity_fn* joint_call;
static tarpo_get2peaks_fn* peaks_call;

/* Each expected step is the number of sample values below the point: 0.2 has one below it, 0.15,
   and gets 1. The console line gives the fourth argument, the sample length, not the number of
   points. */
static void check_step_assignment(void) {
  static const double values[] = {0.1, 0.2, 0.3};
  static const double sample[] = {0.15, 0.25, 0.35, 0.45};
  static const double ties[] = {0.2, 0.2, 0.2};
  const int three = 3;
  const int four = 4;
  const int zero = 0;
  int steps[3] = {-1, -1, -1};
  host_capture out;

  /* Twice: the same line and the same result each time. */
  for (int round = 0; round < 2; ++round) {
    CAPTURED(&out, empirfunc_call(values, sample, &three, &four, steps));
    CHECK_TEXT(out.out, "Total length of the array  4\n");
    CHECK_TEXT(out.err, "");
    CHECK(steps[0] == 0 && steps[1] == 1 && steps[2] == 2);
  }

  /* Reset to -1 so that an unassigned step shows: with three tied samples at 0.2, the points 0.2
     and 0.3 still hold the preset. */
  steps[0] = steps[1] = steps[2] = -1;
  CAPTURED(&out, empirfunc_call(values, ties, &three, &three, steps));
  CHECK_TEXT(out.out, "Total length of the array  3\n");
  CHECK(steps[0] == 0 && steps[1] == -1 && steps[2] == -1);

  CAPTURED(&out, empirfunc_call(values, sample, &three, &zero, steps));
  CHECK_TEXT(out.out, "Total length of the array  0\n");
  CAPTURED(&out, empirfunc_call(values, sample, &zero, &three, steps));
  CHECK_TEXT(out.out, "Total length of the array  3\n");
  /* Covers both calls above: with an empty sample or no points, the steps stay as the ties call
     left them. */
  CHECK(steps[0] == 0 && steps[1] == -1 && steps[2] == -1);
}

/* Each cumulative cell sums the block of the 2 by 2 table that ends at it: cum[1] is 1 + 2, cum[2]
   is 1 + 3, cum[3] is all four. */
static void check_cumulative_counts(void) {
  int cells[] = {1, 2, 3, 4};
  int cum[] = {0, 0, 0, 0};
  int two = 2;
  int zero = 0;
  host_capture out;
  CAPTURED(&out, empircop_call(&two, cells, cum));
  CHECK_TEXT(out.out, "Total length of the array  2\n");
  CHECK_TEXT(out.err, "");
  CHECK(cum[0] == 1 && cum[1] == 3 && cum[2] == 4 && cum[3] == 10);
  CAPTURED(&out, empircop_call(&zero, cells, cum));
  CHECK_TEXT(out.out, "Total length of the array  0\n");
}

static void check_interpolation(void) {
  static const double lines[] = {0.0, 0.2, 0.4, 0.6, 1.0};
  static const int index[] = {0, 1, 2, 3, 4};
  /* Points pair up by position. Those with a negative coordinate, 1 and 4, give the NaNs and the
     reports; 1.34 lies past the last line yet still yields a value. */
  static const double u[] = {0.5, -0.2, 1.34, 0.5, 2.0};
  static const double v[] = {0.5, 0.5, 0.5, 1.34, -1.0};
  const int k = 5;
  const int m = 5;
  double out_values[5] = {0, 0, 0, 0, 0};
  host_capture out;
  CAPTURED(&out, interpcop_call(lines, lines, index, &k, u, v, &m, out_values));
  CHECK_TEXT(out.out, "");
  /* Reports carry no newline, so two of them run together. */
  CHECK_TEXT(out.err, "Problem in I and J: I -1   J 1  Problem in I and J: I 6   J -3  ");
  /* Midway between 0.4 and 0.6 in both directions, the four nodes weigh the same: (1/3 + 1/3 + 1/3
     + 2/3) / 4 = 5/12. */
  CHECK(fabs(out_values[0] - 5.0 / 12.0) < 1e-15); /* nodes 1/3, 1/3, 1/3, 2/3 */
  CHECK(isnan(out_values[1]));
  CHECK(fabs(out_values[2] - 0.5) < 1e-15);
  CHECK(fabs(out_values[3] - 0.5) < 1e-15);
  CHECK(isnan(out_values[4]));

  /* No grid step: NaN everywhere, nothing reported. */
  {
    const int two = 2;
    CAPTURED(&out, interpcop_call(lines, lines, index, &two, u, v, &m, out_values));
    CHECK_TEXT(out.err, "");
    /* Both held numbers after the previous call, so NaN here shows that this call wrote them. */
    CHECK(isnan(out_values[0]) && isnan(out_values[2]));
  }
}

static void check_binning(void) {
  static const double breaks[] = {0, 1, 2, 3};
  static const double x[] = {0.5, 0.6, 2.5, 2.6, 10};
  static const double y[] = {0.6, 0.5, 0.9, 2.5, 10};
  /* These counts fit edges moved to 0.5, 1.5 and 2.5, a value on an edge staying below it, and
     index x bin + 3 * y bin: (0.5, 0.6) lands in 3, (0.6, 0.5) in 1, (2.5, 0.9) in 5, and the last
     two points in 8. */
  static const double expected[] = {0, 1, 0, 1, 0, 1, 0, 0, 2};
  const int n = 5;
  const int m = 3;
  const double shift = 0.5;
  double hist[9] = {0};
  int same = 1;
  host_capture out;
  CAPTURED(&out, joint_call(x, y, &n, breaks, breaks, &m, NULL, hist, &shift, &shift));
  CHECK_TEXT(out.out, "");
  CHECK_TEXT(out.err, "");
  for (int c = 0; c < 9; ++c) same = same && hist[c] == expected[c];
  CHECK(same);

  {
    double coord[] = {0.5, 2.5};
    double heights[] = {1, 2};
    /* Left uninitialised: all six values checked below, the -999 fillers included, have to come
       from the routine. */
    double largest[3];
    double second[3];
    int slots = 3;
    int points = 2;
    int gap = 0;
    CAPTURED(&out, peaks_call(coord, heights, largest, second, &slots, NULL, &points, &gap));
    CHECK_TEXT(out.out, "");
    CHECK_TEXT(out.err, "");
    CHECK(largest[0] == 1 && largest[1] == 2 && largest[2] == -999);
    CHECK(second[0] == -9999 && second[1] == -999 && second[2] == -999);
    CHECK(gap == 1);
  }
}

int main(int argc, char** argv) {
  /* Lives in main because the handler stays installed, with this address, through every check. */
  host_recorded_error record = {"", 0};
  host_open(argc, argv);
  empirfunc_call = (tarpo_empirfunc_fn*)host_routine("empirfunc");
  empircop_call = (tarpo_empircop_fn*)host_routine(TARPO_SYM_EMPIRCOP);
  interpcop_call = (tarpo_interpcopR_fn*)host_routine("interpcopR");
  joint_call = (tarpo_jointDensity_fn*)host_routine("jointDensity");
  peaks_call = (tarpo_get2peaks_fn*)host_routine(TARPO_SYM_GET2PEAKS);
  /* None of these routines has a failure: the handler must never run. */
  ((tarpo_set_error_handler_fn*)host_routine("tarpo_set_error_handler"))(host_record_error,
                                                                         &record);
  check_step_assignment();
  check_cumulative_counts();
  check_interpolation();
  check_binning();
  CHECK(record.calls == 0);
  return host_finish();
}
