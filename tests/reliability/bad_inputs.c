/* Hostile inputs for every host routine, called by symbol: sizes of 0, -1 and
 * INT_MIN, NaN and infinite values, unsorted input, codes and ranks out of
 * range.  Each array is allocated to exactly the length that its declared size
 * allows (none for a size below 1), so that under AddressSanitizer or valgrind
 * any access beyond it is reported; every output element is checked against
 * the documented result or against the value the host left there. */
#include <limits.h>
#include <stdint.h>

#include "routines.h"

/* Filled by load_routines() in main() before any check runs. No handler is installed in this
   program, so the library's reports arrive on standard error in their default form. */
static tarpo_routines lib;
/* The capture of the latest call only. check_console() reads it implicitly, so the console of one
   call must be checked before the next CAPTURED. */
static host_capture out;

/* Works on true arrays only; a pointer would give a wrong count. The cast to int lets the result
   be compared with the int loop counters. */
#define COUNT(array) ((int)(sizeof(array) / sizeof((array)[0])))
/* Expected value of an output element that a case leaves to the routine: any
 * value is accepted, but the element must lie inside the declared sizes. */
#define ANY_VALUE (-123456.0)
/* The two UNTOUCHED values mark output elements before a call. No case may expect either as a
   computed result, or a missing write would pass for a correct one. */
#define UNTOUCHED_INT (-7)
#define UNTOUCHED_DOUBLE (-77.0)
/* These texts are compared with strcmp(), so spaces and newlines count, including the space before
   the newline in DIVISION. */
#define MEMORY "tarpo: out of memory\n"
#define DIMENSION_1 "tarpo: 2D range error: dimension 1\n"
#define DIMENSION_2 "tarpo: 2D range error: dimension 2\n"
#define DIVISION "tarpo: Division by zero in the kernel computation. \n"

/* Negative sizes must become 0 before the conversion: cast directly, -1 would turn into the
   largest size_t. */
static size_t length_of(int declared) { return declared > 0 ? (size_t)declared : 0; }

/* An exact-size copy of the first `declared` elements of `source`. */
static double* doubles(const double* source, int declared) {
  size_t n = length_of(declared);
  /* For length 0 malloc() may return NULL or a pointer to no usable element. Either can be passed
     to free(), and a read through either is an error the tools can report. */
  double* array = (double*)malloc(n * sizeof *array);
  if (n > 0) memcpy(array, source, n * sizeof *array);
  return array;
}

/* The int counterpart of doubles(). `source` must hold at least `declared` elements, and the
   caller frees the copy. */
static int* ints(const int* source, int declared) {
  size_t n = length_of(declared);
  int* array = (int*)malloc(n * sizeof *array);
  /* The guard is needed because check_ranks() passes a NULL source with length 0, and memcpy()
     must not be given NULL even for no bytes. */
  if (n > 0) memcpy(array, source, n * sizeof *array);
  return array;
}

/* Mostly prepares output arrays with a marker value; check_getRandomW_B6() also uses it to repeat
   one u or v for every draw. */
static double* filled_doubles(int declared, double value) {
  size_t n = length_of(declared);
  double* array = (double*)malloc(n * sizeof *array);
  for (size_t i = 0; i < n; ++i) array[i] = value;
  return array;
}

/* With a declared size of 0 or less the loop does not run and the array has no element, as with
   filled_doubles(). */
static int* filled_ints(int declared, int value) {
  size_t n = length_of(declared);
  int* array = (int*)malloc(n * sizeof *array);
  for (size_t i = 0; i < n; ++i) array[i] = value;
  return array;
}

/* Doubles agree when both are NaN, when `expected` is ANY_VALUE, or within a
 * few units in the last place (the routines may hold intermediates wider). */
static int close_double(double actual, double expected) {
  /* Tested first so that a NaN result is accepted too. */
  if (expected == ANY_VALUE) return 1;
  /* NaN compares unequal to everything, so it has to be handled before the subtraction below. */
  if (isnan(expected)) return isnan(actual);
  /* A relative tolerance has no use here: around 0 it would be 0, and infinity minus infinity is
     NaN. Plain equality also lets -0 stand for 0. */
  if (isinf(expected) || expected == 0.0) return actual == expected;
  /* For an expected 2 the tolerance is 8e-16, which admits the next double above, 4.4e-16 away. */
  return fabs(actual - expected) <= 4e-16 * fabs(expected);
}

/* `expected` must hold at least n elements; n = 0 checks nothing. Every differing element is
   printed with the case label, because CHECK alone would show only this place in the file and not
   which case failed. */
static void check_doubles(const char* label, const double* actual, const double* expected, int n) {
  for (int i = 0; i < n; ++i) {
    if (!close_double(actual[i], expected[i])) {
      fprintf(stderr, "%s: element %d is %.17g, expected %.17g\n", label, i, actual[i],
              expected[i]);
      CHECK(0);
    }
  }
}

/* As check_doubles(), but exact, so elements marked UNTOUCHED_INT must still hold that very value. */
static void check_ints(const char* label, const int* actual, const int* expected, int n) {
  for (int i = 0; i < n; ++i) {
    if (actual[i] != expected[i]) {
      fprintf(stderr, "%s: element %d is %d, expected %d\n", label, i, actual[i], expected[i]);
      CHECK(0);
    }
  }
}

/* Console texts; NULL accepts anything. */
static void check_console(const char* label, const char* expected_out, const char* expected_err) {
  /* Both texts come from the capture shared by the whole program, so this judges whichever call
     was captured last. */
  if (expected_out && strcmp(out.out, expected_out) != 0) {
    fprintf(stderr, "%s: stdout [%s], expected [%s]\n", label, out.out, expected_out);
    CHECK(0);
  }
  if (expected_err && strcmp(out.err, expected_err) != 0) {
    fprintf(stderr, "%s: stderr [%s], expected [%s]\n", label, out.err, expected_err);
    CHECK(0);
  }
  ++host_passed;
}

/* ---- empirfunc ---------------------------------------------------------- */

typedef struct {
  /* nValues and nSample are the sizes declared to the routine. They may be zero or negative, and
     then the matching array holds no elements whatever its initializer says. */
  const char* label;
  double values[3];
  int nValues;
  double sample[3];
  int nSample;
  int expected[3]; /* over the allocated stepIndex */
  const char* console;
} empirfunc_case;

/* The step array is sized by nValues. Without a sample nothing is placed, so all its elements keep
   the marker, while the printed length is the declared nSample even when that is negative. */
static void check_empirfunc(void) {
  const empirfunc_case cases[] = {
      {"no values", {0}, 0, {0.1, 0.2, 0.3}, 3, {0}, "Total length of the array  3\n"},
      {"values -1", {0}, -1, {0.1, 0.2, 0.3}, 3, {0}, "Total length of the array  3\n"},
      {"values INT_MIN", {0}, INT_MIN, {0.1}, 1, {0}, "Total length of the array  1\n"},
      {"no sample",
       {0.1, 0.2, 0.3},
       3,
       {0},
       0,
       {UNTOUCHED_INT, UNTOUCHED_INT, UNTOUCHED_INT},
       "Total length of the array  0\n"},
      {"sample -1", {0.1}, 1, {0}, -1, {UNTOUCHED_INT}, "Total length of the array  -1\n"},
      {"sample INT_MIN",
       {0.1},
       1,
       {0},
       INT_MIN,
       {UNTOUCHED_INT},
       "Total length of the array  -2147483648\n"},
      /* A NaN value stops all placing; a NaN sample element places nothing. */
      {"NaN value",
       {0.1, NAN, 0.3},
       3,
       {0.2, 0.4},
       2,
       {0, UNTOUCHED_INT, UNTOUCHED_INT},
       "Total length of the array  2\n"},
      {"NaN sample", {0.1, 0.2}, 2, {NAN, 0.5}, 2, {1, 1}, "Total length of the array  2\n"},
      {"infinite values",
       {-INFINITY, INFINITY},
       2,
       {0.0, 1.0},
       2,
       {0, UNTOUCHED_INT},
       "Total length of the array  2\n"},
      {"unsorted values", {0.3, 0.1}, 2, {0.2, 0.4}, 2, {1, 1}, "Total length of the array  2\n"},
      {"unsorted sample", {0.2, 0.3}, 2, {0.5, 0.1}, 2, {0, 0}, "Total length of the array  2\n"},
  };
  for (int c = 0; c < COUNT(cases); ++c) {
    const empirfunc_case* k = &cases[c];
    double* values = doubles(k->values, k->nValues);
    double* sample = doubles(k->sample, k->nSample);
    int* step = filled_ints(k->nValues, UNTOUCHED_INT);
    /* Only the library call stands inside the capture, so the temporary files hold nothing printed
       by the test itself. */
    CAPTURED(&out, lib.empirfunc(values, sample, &k->nValues, &k->nSample, step));
    check_console(k->label, k->console, "");
    /* The comparison covers the allocated elements only: a declared size of -1 compares none. */
    check_ints(k->label, step, k->expected, (int)length_of(k->nValues));
    free(values);
    free(sample);
    free(step);
  }
}

/* ---- empircop ----------------------------------------------------------- */

static void check_empircop(void) {
  /* For these sizes both arrays are empty, so touching any cell would be an access outside the
     allocation. */
  static const int sizes[] = {0, -1, INT_MIN};
  for (int c = 0; c < COUNT(sizes); ++c) {
    int n = sizes[c];
    int* cells = filled_ints(0, 0);
    int* cum = filled_ints(0, 0);
    /* The longest line, for INT_MIN, has 39 characters, so 64 bytes are enough. */
    char line[64];
    snprintf(line, sizeof line, "Total length of the array  %d\n", n);
    CAPTURED(&out, lib.empircop(&n, cells, cum));
    check_console("empircop size", line, "");
    /* The size is passed by address; the call must leave it as it was. */
    CHECK(n == sizes[c]);
    free(cells);
    free(cum);
  }
  /* The sums wrap in 32 bits instead of overflowing. */
  {
    static const int cells_in[][4] = {{INT_MAX, 1, 1, 1}, {INT_MIN, INT_MIN, INT_MIN, INT_MIN}};
    /* Cumulative sums over a 2 by 2 table. In the first case the last cell is INT_MAX + 3 =
       2147483650, which wraps to -2147483646; in the second, two or four times INT_MIN are
       multiples of 2^32 and wrap to 0. */
    static const int expected[][4] = {{INT_MAX, INT_MIN, INT_MIN, -2147483646}, {INT_MIN, 0, 0, 0}};
    for (int c = 0; c < COUNT(cells_in); ++c) {
      /* n is the side of the table: 2 means four cells, while the printed length is 2. */
      int n = 2;
      int* cells = ints(cells_in[c], 4);
      int* cum = filled_ints(4, UNTOUCHED_INT);
      CAPTURED(&out, lib.empircop(&n, cells, cum));
      check_console("empircop wrap", "Total length of the array  2\n", "");
      check_ints("empircop wrap", cum, expected[c], 4);
      free(cells);
      free(cum);
    }
  }
}

/* ---- interpcopR --------------------------------------------------------- */

typedef struct {
  /* `err` is the whole text expected on standard error, where reports for several bad queries
     follow one another in query order without a newline. gridSize and nQuery decide how much of
     each array is copied. */
  const char* label;
  int gridSize;
  int yIndex[5];
  int nQuery;
  double u[2], v[2];
  double expected[2];
  const char* err;
} interp_case;

static void check_interpcopR(void) {
  /* Serves as both the x and the y lines. A case with a smaller gridSize uses only its first
     elements, and one with gridSize 0 or less uses none. */
  static const double lines[] = {0.0, 0.2, 0.4, 0.6, 1.0};
  const interp_case cases[] = {
      {"no queries", 5, {0, 1, 2, 3, 4}, 0, {0}, {0}, {0}, ""},
      {"queries -1", 5, {0, 1, 2, 3, 4}, -1, {0}, {0}, {0}, ""},
      {"queries INT_MIN", 5, {0, 1, 2, 3, 4}, INT_MIN, {0}, {0}, {0}, ""},
      {"NaN u",
       5,
       {0, 1, 2, 3, 4},
       1,
       {NAN},
       {0.5},
       {NAN},
       "Problem in I and J: I -2147483648   J 1  "},
      {"infinite v",
       5,
       {0, 1, 2, 3, 4},
       1,
       {0.5},
       {INFINITY},
       {NAN},
       "Problem in I and J: I 1   J -2147483648  "},
      {"both -inf, then huge",
       5,
       {0, 1, 2, 3, 4},
       2,
       {-INFINITY, 1e300},
       {-INFINITY, 0.5},
       {NAN, NAN},
       "Problem in I and J: I -2147483648   J -2147483648  "
       "Problem in I and J: I -2147483648   J 1  "},
      {"beyond the grid",
       5,
       {0, 1, 2, 3, 4},
       2,
       {2.0, 0.5},
       {0.5, -0.2},
       {NAN, NAN},
       "Problem in I and J: I 6   J 1  Problem in I and J: I 1   J -1  "},
      /* A bad yIndex entry spoils only the queries that examine it. */
      {"yIndex too large", 5, {0, 1, 2, 7, 4}, 2, {0.5, 1.0}, {0.5, 1.0}, {5.0 / 12.0, NAN}, ""},
      {"yIndex negative", 5, {0, -1, 2, 3, 4}, 1, {0.5}, {0.5}, {NAN}, ""},
      {"yIndex INT_MIN", 5, {0, 1, 2, INT_MIN, 4}, 1, {1.0}, {1.0}, {NAN}, ""},
      /* Without a grid step every query gets NaN, and nothing is reported. */
      {"grid of 2", 2, {0, 1}, 1, {0.5}, {0.5}, {NAN}, ""},
      {"grid of 1", 1, {0}, 1, {0.5}, {0.5}, {NAN}, ""},
      {"grid of 0", 0, {0}, 1, {0.5}, {0.5}, {NAN}, ""},
      {"grid of -1", -1, {0}, 2, {0.5, 0.0}, {0.5, 0.0}, {NAN, NAN}, ""},
      {"grid of INT_MIN", INT_MIN, {0}, 1, {0.5}, {0.5}, {NAN}, ""},
  };
  for (int c = 0; c < COUNT(cases); ++c) {
    const interp_case* k = &cases[c];
    double* x = doubles(lines, k->gridSize);
    double* y = doubles(lines, k->gridSize);
    int* index = ints(k->yIndex, k->gridSize);
    double* u = doubles(k->u, k->nQuery);
    double* v = doubles(k->v, k->nQuery);
    double* result = filled_doubles(k->nQuery, UNTOUCHED_DOUBLE);
    /* The sizes are passed as addresses inside the constant table, while the arrays are heap
       copies of exact length. */
    CAPTURED(&out, lib.interpcopR(x, y, index, &k->gridSize, u, v, &k->nQuery, result));
    /* Standard output must stay empty: interpcopR reports bad queries on standard error. */
    check_console(k->label, "", k->err);
    check_doubles(k->label, result, k->expected, (int)length_of(k->nQuery));
    free(x);
    free(y);
    free(index);
    free(u);
    free(v);
    free(result);
  }
  /* Unsorted grid lines give some value, read from within the arrays. */
  {
    static const double shuffled[] = {0.0, 0.6, 0.2, 1.0, 0.4};
    /* Each entry is the rank of the line at the same place: 0.6 is fourth in ascending order and
       has index 3. The indices are therefore all valid, and only the order of the lines is
       unusual. */
    static const int index_in[] = {0, 3, 1, 4, 2};
    static const double query[] = {0.5, 0.9, 1.2};
    const int k = 5;
    const int m = 3;
    double* x = doubles(shuffled, k);
    double* y = doubles(shuffled, k);
    int* index = ints(index_in, k);
    double* u = doubles(query, m);
    double* v = doubles(query, m);
    double* result = filled_doubles(m, UNTOUCHED_DOUBLE);
    CAPTURED(&out, lib.interpcopR(x, y, index, &k, u, v, &m, result));
    check_console("unsorted grid", "", "");
    /* No exact value is asserted. Being finite and different from the marker shows that each
       element was written, even for the query 1.2 beyond the largest line. */
    for (int i = 0; i < m; ++i) CHECK(isfinite(result[i]) && result[i] != UNTOUCHED_DOUBLE);
    free(x);
    free(y);
    free(index);
    free(u);
    free(v);
    free(result);
  }
}

/* ---- rho_EC and tau_EC -------------------------------------------------- */

typedef struct {
  /* One set of ranks is given to both routines. tau_EC is expected to give a value and no error
     text in every case, including those that rho_EC refuses. */
  const char* label;
  int ranks[3];
  int n;
  double rho; /* UNTOUCHED_DOUBLE when rho_EC fails */
  const char* rho_err;
  double tau;
} rank_case;

/* tau adds 1 for each pair whose later value is larger and subtracts 1 otherwise, ties included.
   The ranks 0, -1, 1 score -1 + 1 + 1 = 1, so tau = (2 * 1 / 2) / 3 = 1/3, and the tie 0, 0 gives
   -1. */
static void check_ranks(void) {
  const rank_case cases[] = {
      {"n 0", {0}, 0, UNTOUCHED_DOUBLE, DIMENSION_1, NAN},
      {"n -1", {0}, -1, UNTOUCHED_DOUBLE, DIMENSION_1, 0.0},
      {"n -23079", {0}, -23079, UNTOUCHED_DOUBLE, DIMENSION_1, 0.0},
      {"n INT_MIN", {0}, INT_MIN, UNTOUCHED_DOUBLE, MEMORY, 0.0},
      {"n -23080", {0}, -23080, UNTOUCHED_DOUBLE, MEMORY, 0.0},
      {"rank -1", {0, -1, 1}, 3, UNTOUCHED_DOUBLE, DIMENSION_2, 1.0 / 3.0},
      {"rank n", {0, 3, 1}, 3, UNTOUCHED_DOUBLE, DIMENSION_2, 1.0 / 3.0},
      {"rank INT_MIN", {INT_MIN}, 1, UNTOUCHED_DOUBLE, DIMENSION_2, NAN},
      /* Extreme values order correctly in tau (no subtraction overflows). */
      {"extreme ranks", {INT_MAX, INT_MIN, 0}, 3, UNTOUCHED_DOUBLE, DIMENSION_2, -1.0 / 3.0},
      {"repeated ranks", {0, 0}, 2, 3.0, "", -1.0},
  };
  for (int c = 0; c < COUNT(cases); ++c) {
    const rank_case* k = &cases[c];
    int* ranks = ints(k->ranks, k->n);
    double rho = UNTOUCHED_DOUBLE;
    double tau = UNTOUCHED_DOUBLE;
    /* Stays empty when rho_EC is expected to fail, since it then prints nothing on standard
       output. */
    char line[64] = "";
    CAPTURED(&out, lib.rho_EC(NULL, NULL, ranks, &k->n, &rho));
    if (k->rho != UNTOUCHED_DOUBLE) snprintf(line, sizeof line, "%g\n", k->rho);
    /* Has to come before tau_EC is captured, because that call overwrites the shared console
       texts. */
    check_console(k->label, line, k->rho_err);
    CHECK(close_double(rho, k->rho));
    CAPTURED(&out, lib.tau_EC(NULL, NULL, ranks, &k->n, &tau));
    snprintf(line, sizeof line, "%g\n", k->tau);
    /* The sign with which a NaN is printed may differ, so its line is not compared; the value
       itself is still checked below. */
    check_console(k->label, isnan(k->tau) ? NULL : line, "");
    CHECK(close_double(tau, k->tau));
    free(ranks);
  }
  /* Sizes that rho_EC refuses before reading a rank: nothing is allocated. */
  {
    static const int huge[] = {23080, INT_MAX};
    for (int c = 0; c < COUNT(huge); ++c) {
      /* A zero-length array: if the routine read even one rank before refusing the size, that read
         would lie outside the allocation. */
      int* none = ints(NULL, 0);
      double rho = UNTOUCHED_DOUBLE;
      CAPTURED(&out, lib.rho_EC(NULL, NULL, none, &huge[c], &rho));
      check_console("rho_EC huge n", "", MEMORY);
      /* On refusal the host's value must be left in place. */
      CHECK(rho == UNTOUCHED_DOUBLE);
      free(none);
    }
  }
  /* tau_EC on a long sample of extreme values agrees with the pairwise count. */
  {
    /* In C an enum constant can size an ordinary array, while a const int would make it
       variable-length. An enum constant has no address, hence the separate `count` for the call. */
    enum { n = 301 };
    int values[n];
    long long score = 0;
    const int count = n;
    double tau = 0.0;
    /* A fixed start makes the sample the same on each run. The arithmetic is unsigned, so its
       overflow wraps and is well defined. */
    unsigned state = 12345u;
    for (int i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      /* The low bits of such a generator repeat after short periods, so the choice is taken from
         the bits above the lowest 16. The remainders 0, 1 and 2 give INT_MIN, INT_MAX and 0. */
      values[i] = (state >> 16) % 3 == 0 ? INT_MIN : (state >> 16) % 3 == 1 ? INT_MAX : 0;
    }
    /* The direct count over all 301 * 300 / 2 = 45150 pairs. Comparing instead of subtracting
       avoids overflow between INT_MAX and INT_MIN, and ties count as -1. */
    for (int j = 1; j < n; ++j)
      for (int i = 0; i < j; ++i) score += values[j] > values[i] ? 1 : -1;
    int* ranks = ints(values, n);
    CAPTURED(&out, lib.tau_EC(NULL, NULL, ranks, &count, &tau));
    /* Compared for exact equality, so the order of the operations matters: dividing once by n * (n
       - 1) could round differently. */
    CHECK(tau == (2.0 * (double)score / (n - 1.0)) / n);
    free(ranks);
  }
}

/* ---- jointDensity ------------------------------------------------------- */

typedef struct {
  /* Both axes share the same breaks, each moved by its own shift. nBins bins need nBins + 1 breaks
     and nBins squared cells. */
  const char* label;
  double x[6], y[6];
  int nData;
  double breaks[4];
  int nBins;
  double xShift, yShift;
  double expected[9]; /* over the m x m allocated cells */
} joint_case;

/* A cell's index is yBin * nBins + xBin. With the infinite x shift both points are in x bin 2, and
   with y breaks -0.5, 0.5, 1.5, 2.5 they are in y bins 1 and 2, which gives cells 1 * 3 + 2 = 5
   and 2 * 3 + 2 = 8. */
static void check_jointDensity(void) {
  const joint_case cases[] = {
      {"no points", {1}, {1}, 0, {0, 1, 2, 3}, 3, 0.5, 0.5, {0}},
      {"points -1", {1}, {1}, -1, {0, 1, 2, 3}, 3, 0.5, 0.5, {0}},
      {"points INT_MIN", {1}, {1}, INT_MIN, {0, 1, 2, 3}, 3, 0.5, 0.5, {0}},
      {"no bins", {1, 2}, {1, 2}, 2, {0}, 0, 0.5, 0.5, {0}},
      {"bins -1", {1, 2}, {1, 2}, 2, {0}, -1, 0.5, 0.5, {0}},
      {"bins INT_MIN", {1, 2}, {1, 2}, 2, {0}, INT_MIN, 0.5, 0.5, {0}},
      /* NaN, -inf and the first shifted break have no bin; +inf is in the last. */
      {"non-finite points",
       {NAN, 1, -0.5, -INFINITY, INFINITY, 1},
       {1, NAN, 1, 1, 1, INFINITY},
       6,
       {0, 1, 2, 3},
       3,
       0.5,
       0.5,
       {0, 0, 0, 0, 0, 1, 0, 1, 0}},
      {"NaN shift", {1, 2}, {1, 2}, 2, {0, 1, 2, 3}, 3, NAN, 0.5, {0}},
      /* Every shifted x break is -inf: each x lies above them all, in the last bin. */
      {"infinite shift",
       {1, 2},
       {1, 2},
       2,
       {0, 1, 2, 3},
       3,
       INFINITY,
       0.5,
       {0, 0, 0, 0, 0, 1, 0, 0, 1}},
      {"unsorted breaks", {1.2}, {1.2}, 1, {0, 2, 1, 3}, 3, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (int c = 0; c < COUNT(cases); ++c) {
    const joint_case* k = &cases[c];
    const int m = k->nBins;
    /* The test of m comes first because INT_MIN * INT_MIN would overflow; the positive sizes used
       here are at most 3. */
    const int cells = m > 0 ? m * m : 0;
    double* x = doubles(k->x, k->nData);
    double* y = doubles(k->y, k->nData);
    /* Zero bins still have one break, by the rule of m + 1; a negative count has none. */
    double* xb = doubles(k->breaks, m > 0 ? m + 1 : m == 0 ? 1 : 0);
    double* yb = doubles(k->breaks, m > 0 ? m + 1 : m == 0 ? 1 : 0);
    /* Starts at 0 and not at a marker, so that cells which receive no point compare equal to the
       zeros in the table. */
    double* hist = filled_doubles(cells, 0.0);
    CAPTURED(&out,
             lib.jointDensity(x, y, &k->nData, xb, yb, &m, NULL, hist, &k->xShift, &k->yShift));
    check_console(k->label, "", "");
    check_doubles(k->label, hist, k->expected, cells);
    free(x);
    free(y);
    free(xb);
    free(yb);
    free(hist);
  }
}

/* ---- get2peaks ---------------------------------------------------------- */

typedef struct {
  /* `largest` and `second` hold one element per slot, so a case with nGroups of 0 or less compares
     only the flag. */
  const char* label;
  double coord[3], heights[3];
  int nPoints;
  int nGroups;
  double largest[3], second[3];
  int flag;
} peaks_case;

/* In the expected values -9999 appears only in slot 0 and -999 only in later slots, so the two
   fillers must not be exchanged. The case with heights 7 and 8 has the larger one arriving second:
   8 must take first place and 7 move down to `second`. */
static void check_get2peaks(void) {
  const peaks_case cases[] = {
      {"no slots", {0.5, 0.6}, {1, 2}, 2, 0, {0}, {0}, 0},
      {"slots -1", {0.5, 0.6}, {1, 2}, 2, -1, {0}, {0}, 0},
      {"slots INT_MIN", {0.5, 0.6}, {1, 2}, 2, INT_MIN, {0}, {0}, 0},
      {"no points", {0}, {0}, 0, 2, {-9999, -999}, {-9999, -999}, 0},
      {"points -1", {0}, {0}, -1, 2, {-9999, -999}, {-9999, -999}, 0},
      {"points INT_MIN", {0}, {0}, INT_MIN, 2, {-9999, -999}, {-9999, -999}, 0},
      /* A whole part that is NaN or beyond the int range has the bin INT_MIN,
       * which the point does not lie in: every remaining slot closes with -999. */
      {"NaN coordinate", {NAN}, {5}, 1, 2, {-9999, -999}, {-9999, -999}, 1},
      {"coordinates beyond int",
       {-2147483648.5, 1e300, -INFINITY},
       {1, 2, 3},
       3,
       3,
       {-9999, -999, -999},
       {-9999, -999, -999},
       1},
      /* The whole part INT_MAX is an int: its bin ends at 2^31 without overflow. */
      {"bin INT_MAX", {2147483647.5, 2147483647.9}, {7, 8}, 2, 1, {8}, {7}, 0},
      {"NaN height", {0.5, 0.6}, {NAN, 3}, 2, 1, {3}, {-9999}, 0},
      {"infinite heights", {0.5, 0.6}, {INFINITY, -INFINITY}, 2, 1, {INFINITY}, {-9999}, 0},
      {"unsorted coordinates", {2.5, 0.5, 2.7}, {1, 2, 3}, 3, 3, {1, 2, 3}, {-9999, -999, -999}, 1},
  };
  for (int c = 0; c < COUNT(cases); ++c) {
    const peaks_case* k = &cases[c];
    double* coord = doubles(k->coord, k->nPoints);
    double* heights = doubles(k->heights, k->nPoints);
    double* largest = filled_doubles(k->nGroups, UNTOUCHED_DOUBLE);
    double* second = filled_doubles(k->nGroups, UNTOUCHED_DOUBLE);
    /* The table is constant, so the sizes are copied and the routine receives addresses of plain
       local variables. */
    int nGroups = k->nGroups;
    int nPoints = k->nPoints;
    /* Starts at 0, the value expected in cases that raise no flag. */
    int flag = 0;
    /* Only supplies an address for a parameter whose value these checks do not look at. */
    double unused = 0.0;
    CAPTURED(&out,
             lib.get2peaks(coord, heights, largest, second, &nGroups, &unused, &nPoints, &flag));
    check_console(k->label, "", "");
    check_doubles(k->label, largest, k->largest, (int)length_of(k->nGroups));
    check_doubles(k->label, second, k->second, (int)length_of(k->nGroups));
    CHECK(flag == k->flag);
    free(coord);
    free(heights);
    free(largest);
    free(second);
  }
}

/* ---- the two Newton solvers --------------------------------------------- */

typedef struct {
  /* Shared by both solvers, which have the same controls and result codes; each ignores the fields
     marked for the other. At most two targets fit, so `count` may not exceed 2. */
  const char* label;
  double targets[2];
  int count;
  double p1, p2; /* delta and theta, or the outer and inner parameters */
  int family;    /* inverseDerivPhiBB only */
  double u, v;   /* getRandomW_B6 only */
  double stepTol, residualTol;
  int maxIter;
  double t[2]; /* ANY_VALUE: only [0, 1] or NaN is checked */
  int status[2];
} solver_case;

/* Lies outside the valid codes 0 to 3, so it cannot be mistaken for a real expectation. */
#define ANY_STATUS (-1)

/* First applies the rules that hold for any input, a root in [0, 1] or NaN and a code from 0 to 3,
   then the values of the case. */
static void check_solution(const char* label, const solver_case* k, const double* t,
                           const int* status) {
  for (int i = 0; i < (int)length_of(k->count); ++i) {
    CHECK(isnan(t[i]) || (t[i] >= 0.0 && t[i] <= 1.0));
    CHECK(status[i] >= 0 && status[i] <= 3);
    /* A code left open by the case has still passed the range check above. */
    if (k->status[i] != ANY_STATUS && status[i] != k->status[i]) {
      fprintf(stderr, "%s: status %d is %d, expected %d\n", label, i, status[i], k->status[i]);
      CHECK(0);
    }
  }
  /* Elements marked ANY_VALUE pass here, which leaves the interval check above as their only test. */
  check_doubles(label, t, k->t, (int)length_of(k->count));
}

/* Code 0 means no such family or the iteration limit, 1 that step and residual are both below
   tolerance, 2 the step only, 3 neither. Step and residual start at 1, so with both tolerances at
   2 no step is taken: the result is the starting point 0.5 with code 1. With a NaN tolerance every
   comparison is false, which gives 0.5 and code 3. */
static void check_inverseDerivPhiBB(void) {
  const solver_case cases[] = {
      {"count 0", {-4}, 0, 1, 1, 1, 0, 0, 1e-8, 1e-8, 50, {0}, {0}},
      {"count -1", {-4}, -1, 1, 1, 1, 0, 0, 1e-8, 1e-8, 50, {0}, {0}},
      {"count INT_MIN", {-4}, INT_MIN, 1, 1, 1, 0, 0, 1e-8, 1e-8, 50, {0}, {0}},
      {"family 0", {-4, -2}, 2, 1, 1, 0, 0, 0, 1e-8, 1e-8, 50, {0.5, 0.5}, {0, 0}},
      {"family 4", {-4}, 1, 1, 1, 4, 0, 0, 1e-8, 1e-8, 50, {0.5}, {0}},
      {"family 5", {-4}, 1, 1, 1, 5, 0, 0, 1e-8, 1e-8, 50, {0.5}, {0}},
      {"family 10", {-4}, 1, 1, 1, 10, 0, 0, 1e-8, 1e-8, 50, {0.5}, {0}},
      {"family -1", {-4}, 1, 1, 1, -1, 0, 0, 1e-8, 1e-8, 50, {0.5}, {0}},
      {"family INT_MIN", {-4}, 1, 1, 1, INT_MIN, 0, 0, 1e-8, 1e-8, 50, {0.5}, {0}},
      {"family INT_MAX", {-4}, 1, 1, 1, INT_MAX, 0, 0, 1e-8, 1e-8, 50, {0.5}, {0}},
      {"maxIter 0", {-2}, 1, 2, 0, 8, 0, 0, 1e-8, 1e-3, 0, {0.5}, {0}},
      {"maxIter -1", {-2}, 1, 2, 0, 8, 0, 0, 1e-8, 1e-3, -1, {0.5}, {0}},
      {"maxIter INT_MIN", {-2}, 1, 2, 0, 8, 0, 0, 1e-8, 1e-3, INT_MIN, {0.5}, {0}},
      {"maxIter INT_MAX, no step", {-2}, 1, 2, 0, 8, 0, 0, 2, 2, INT_MAX, {0.5}, {1}},
      /* A NaN result is not carried: the next target starts at 0.5 again. */
      {"NaN target",
       {NAN, -2},
       2,
       2,
       0,
       8,
       0,
       0,
       1e-8,
       1e-3,
       50,
       {NAN, ANY_VALUE},
       {3, ANY_STATUS}},
      {"NaN delta", {-2}, 1, NAN, 0, 8, 0, 0, 1e-8, 1e-3, 50, {NAN}, {3}},
      {"NaN stepTol", {-2}, 1, 2, 0, 8, 0, 0, NAN, 1e-3, 50, {0.5}, {3}},
      {"NaN residualTol", {-2}, 1, 2, 0, 8, 0, 0, 1e-8, NAN, 50, {0.5}, {3}},
      {"infinite target",
       {-INFINITY, INFINITY},
       2,
       2,
       0,
       8,
       0,
       0,
       1e-12,
       1e-12,
       100,
       {ANY_VALUE, ANY_VALUE},
       {ANY_STATUS, ANY_STATUS}},
      {"infinite parameters",
       {-1, 0.5},
       2,
       INFINITY,
       -INFINITY,
       1,
       0,
       0,
       1e-12,
       1e-12,
       100,
       {ANY_VALUE, ANY_VALUE},
       {ANY_STATUS, ANY_STATUS}},
  };
  for (int c = 0; c < COUNT(cases); ++c) {
    const solver_case* k = &cases[c];
    double* targets = doubles(k->targets, k->count);
    double* t = filled_doubles(k->count, UNTOUCHED_DOUBLE);
    int* status = filled_ints(k->count, UNTOUCHED_INT);
    CAPTURED(&out, lib.inverseDerivPhiBB(targets, &k->count, &k->p1, &k->p2, t, &k->family,
                                         &k->stepTol, &k->residualTol, &k->maxIter, status));
    /* Even an unknown family is reported through the status array alone; both streams must stay
       empty. */
    check_console(k->label, "", "");
    check_solution(k->label, k, t, status);
    free(targets);
    free(t);
    free(status);
  }
}

/* Here p1 and p2 are the outer and inner parameters and `family` is unused. The case that takes no
   step has a residual tolerance of 0.5: the initial residual 1 is not below it, so the code is 2
   where the other solver's case gives 1. */
static void check_getRandomW_B6(void) {
  const solver_case cases[] = {
      {"count 0", {0.3}, 0, 2, 3, 0, 0.3, 0.4, 1e-10, 1e-10, 50, {0}, {0}},
      {"count -1", {0.3}, -1, 2, 3, 0, 0.3, 0.4, 1e-10, 1e-10, 50, {0}, {0}},
      {"count INT_MIN", {0.3}, INT_MIN, 2, 3, 0, 0.3, 0.4, 1e-10, 1e-10, 50, {0}, {0}},
      {"maxIter 0", {0.3}, 1, 2, 3, 0, 0.3, 0.4, 1e-10, 1e-10, 0, {0.5}, {0}},
      {"maxIter -1", {0.3}, 1, 2, 3, 0, 0.3, 0.4, 1e-10, 1e-10, -1, {0.5}, {0}},
      {"maxIter INT_MIN", {0.3}, 1, 2, 3, 0, 0.3, 0.4, 1e-10, 1e-10, INT_MIN, {0.5}, {0}},
      {"maxIter INT_MAX, no step", {0.3}, 1, 2, 3, 0, 0.3, 0.4, 2, 0.5, INT_MAX, {0.5}, {2}},
      {"NaN target",
       {NAN, 0.3},
       2,
       2,
       3,
       0,
       0.3,
       0.4,
       1e-10,
       1e-10,
       50,
       {NAN, ANY_VALUE},
       {3, ANY_STATUS}},
      {"NaN u", {0.3}, 1, 2, 3, 0, NAN, 0.4, 1e-10, 1e-10, 50, {NAN}, {3}},
      {"NaN theta", {0.3}, 1, NAN, 3, 0, 0.3, 0.4, 1e-10, 1e-10, 50, {NAN}, {3}},
      {"NaN stepTol", {0.3}, 1, 2, 3, 0, 0.3, 0.4, NAN, 1e-10, 50, {0.5}, {3}},
      {"u and v at the ends",
       {0.3, 0.7},
       2,
       2,
       3,
       0,
       0.0,
       1.0,
       1e-10,
       1e-10,
       50,
       {ANY_VALUE, ANY_VALUE},
       {ANY_STATUS, ANY_STATUS}},
      {"infinite parameters",
       {0.3, INFINITY},
       2,
       INFINITY,
       -INFINITY,
       0,
       0.3,
       0.4,
       1e-10,
       1e-10,
       50,
       {ANY_VALUE, ANY_VALUE},
       {ANY_STATUS, ANY_STATUS}},
  };
  for (int c = 0; c < COUNT(cases); ++c) {
    const solver_case* k = &cases[c];
    double* targets = doubles(k->targets, k->count);
    /* A case has a single u and a single v, repeated so that every draw has its own element. */
    double* u = filled_doubles(k->count, k->u);
    double* v = filled_doubles(k->count, k->v);
    double* w = filled_doubles(k->count, UNTOUCHED_DOUBLE);
    int* status = filled_ints(k->count, UNTOUCHED_INT);
    /* As for get2peaks, the scalars are copied out of the constant table before their addresses
       are passed. */
    int count = k->count;
    double outer = k->p1;
    double inner = k->p2;
    double stepTol = k->stepTol;
    double residualTol = k->residualTol;
    int maxIter = k->maxIter;
    CAPTURED(&out, lib.getRandomW_B6(targets, &count, u, v, &outer, &inner, w, &stepTol,
                                     &residualTol, &maxIter, status));
    check_console(k->label, "", "");
    check_solution(k->label, k, w, status);
    free(targets);
    free(u);
    free(v);
    free(w);
    free(status);
  }
}

/* ---- kreg --------------------------------------------------------------- */

typedef struct {
  /* `console` is standard output and `err` standard error. The complaint about the kernel belongs
     to the first, those about memory and division by zero to the second. */
  const char* label;
  double design[3];
  double responses[3];
  int nDesign, nDims, nEval, kernelCode;
  double bandwidth;
  double expected[2]; /* over the nEval allocated estimates */
  const char* console;
  const char* err;
} kreg_case;

/* Every case expects the bandwidth line, so it is printed even when the call then fails, and a
   failing call leaves the estimates untouched. Without coordinates kernel 4 weighs all responses
   alike and gives the mean of 1, 2, 3. A NaN design point drops out: (0.75 * 1 + 0.75 * 3) / 1.5 =
   2. */
static void check_kreg(void) {
  /* The fixture: design points 0, 1, 2 with responses 1, 2, 3, evaluated at 1:
   * kernel 4 with bandwidth 4 weighs them 0.75, 1, 0.75 and gives 2. */
  const double U = UNTOUCHED_DOUBLE;
  const kreg_case cases[] = {
      {"fixture", {0, 1, 2}, {1, 2, 3}, 3, 1, 1, 4, 4.0, {2}, "Bandwidth = 4\n", ""},
      {"no evaluation points", {0, 1, 2}, {1, 2, 3}, 3, 1, 0, 4, 4.0, {0}, "Bandwidth = 4\n", ""},
      {"evaluation points -1",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       -1,
       4,
       4.0,
       {0},
       "Bandwidth = 4\n",
       MEMORY},
      {"evaluation points INT_MIN",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       INT_MIN,
       4,
       4.0,
       {0},
       "Bandwidth = 4\n",
       MEMORY},
      {"evaluation points -1 without coordinates",
       {0},
       {1, 2, 3},
       3,
       0,
       -1,
       4,
       4.0,
       {0},
       "Bandwidth = 4\n",
       ""},
      {"no design points", {0}, {0}, 0, 1, 1, 4, 4.0, {U}, "Bandwidth = 4\n", DIVISION},
      {"design points -1", {0}, {0}, -1, 1, 1, 4, 4.0, {U}, "Bandwidth = 4\n", MEMORY},
      {"design points INT_MIN", {0}, {0}, INT_MIN, 1, 1, 4, 4.0, {U}, "Bandwidth = 4\n", MEMORY},
      {"no coordinates", {0}, {1, 2, 3}, 3, 0, 2, 4, 4.0, {2, 2}, "Bandwidth = 4\n", ""},
      {"no coordinates, kernel 1",
       {0},
       {1, 2, 3},
       3,
       0,
       2,
       1,
       4.0,
       {U, U},
       "Bandwidth = 4\n",
       DIVISION},
      {"coordinates -1", {0}, {1, 2, 3}, 3, -1, 1, 4, 4.0, {U}, "Bandwidth = 4\n", MEMORY},
      {"coordinates INT_MIN",
       {0},
       {1, 2, 3},
       3,
       INT_MIN,
       1,
       4,
       4.0,
       {U},
       "Bandwidth = 4\n",
       MEMORY},
      {"too many design points", {0}, {0}, INT_MAX, 2, 1, 4, 4.0, {U}, "Bandwidth = 4\n", MEMORY},
      {"kernel 0",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       0,
       4.0,
       {U},
       "Bandwidth = 4\n Error in the choice of kernel",
       ""},
      {"kernel 8",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       8,
       4.0,
       {U},
       "Bandwidth = 4\n Error in the choice of kernel",
       ""},
      {"kernel -1",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       -1,
       4.0,
       {U},
       "Bandwidth = 4\n Error in the choice of kernel",
       ""},
      {"kernel INT_MIN",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       INT_MIN,
       4.0,
       {U},
       "Bandwidth = 4\n Error in the choice of kernel",
       ""},
      {"kernel INT_MAX, no evaluation points",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       0,
       INT_MAX,
       4.0,
       {0},
       "Bandwidth = 4\n Error in the choice of kernel",
       ""},
      {"NaN bandwidth", {0, 1, 2}, {1, 2, 3}, 3, 1, 1, 4, NAN, {U}, "Bandwidth = nan\n", DIVISION},
      {"NaN bandwidth, kernel 7",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       7,
       NAN,
       {NAN},
       "Bandwidth = nan\n",
       ""},
      {"zero bandwidth, kernel 7",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       7,
       0.0,
       {NAN},
       "Bandwidth = 0\n",
       ""},
      {"zero bandwidth, kernel 4",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       4,
       0.0,
       {U},
       "Bandwidth = 0\n",
       DIVISION},
      {"infinite bandwidth",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       4,
       INFINITY,
       {2},
       "Bandwidth = inf\n",
       ""},
      {"negative bandwidth, kernel 1",
       {0, 1, 2},
       {1, 2, 3},
       3,
       1,
       1,
       1,
       -1.0,
       {U},
       "Bandwidth = -1\n",
       DIVISION},
      {"NaN design point", {0, NAN, 2}, {1, 2, 3}, 3, 1, 1, 4, 4.0, {2}, "Bandwidth = 4\n", ""},
      {"NaN response", {0, 1, 2}, {1, NAN, 3}, 3, 1, 1, 4, 4.0, {NAN}, "Bandwidth = 4\n", ""},
      {"infinite design point",
       {0, INFINITY, 2},
       {1, 2, 3},
       3,
       1,
       1,
       7,
       4.0,
       {2},
       "Bandwidth = 4\n",
       ""},
  };
  /* Two elements cover the largest need among the cases, one evaluation point in two coordinates. */
  static const double evaluation_points[] = {1, 1};
  for (int c = 0; c < COUNT(cases); ++c) {
    const kreg_case* k = &cases[c];
    /* The tables hold three design points, so a larger declared count gets no elements at all. The
       test also keeps INT_MAX * 2 from being computed, and kreg has to refuse that size without
       reading the array. */
    const int design_size =
        k->nDesign > 0 && k->nDims > 0 && k->nDesign < 4 ? k->nDesign * k->nDims : 0;
    const int eval_size = k->nEval > 0 && k->nDims > 0 ? k->nEval * k->nDims : 0;
    double* design = doubles(k->design, design_size);
    /* A negative count passes through unchanged, and doubles() turns it into an empty array. */
    double* responses = doubles(k->responses, k->nDesign < 4 ? k->nDesign : 0);
    double* evaluation = doubles(evaluation_points, eval_size);
    /* Sized by nEval alone, since there is one estimate per evaluation point whatever the number
       of coordinates. */
    double* estimates = filled_doubles(k->nEval, UNTOUCHED_DOUBLE);
    CAPTURED(&out, lib.kreg(design, responses, evaluation, estimates, &k->nDesign, &k->nDims,
                            &k->nEval, &k->kernelCode, &k->bandwidth));
    /* The text includes the bandwidth as the routine prints it, so the NaN and infinite cases
       depend on the spellings "nan" and "inf". */
    check_console(k->label, k->console, k->err);
    check_doubles(k->label, estimates, k->expected, (int)length_of(k->nEval));
    free(design);
    free(responses);
    free(evaluation);
    free(estimates);
  }
}

/* The library must be open and the table filled before the first check. The checks themselves do
   not depend on each other's order: each builds and frees its own arrays, and the exit status
   comes from the common failure count. */
int main(int argc, char** argv) {
  host_open(argc, argv);
  load_routines(&lib);
  check_empirfunc();
  check_empircop();
  check_interpcopR();
  check_ranks();
  check_jointDensity();
  check_get2peaks();
  check_inverseDerivPhiBB();
  check_getRandomW_B6();
  check_kreg();
  return host_finish();
}
