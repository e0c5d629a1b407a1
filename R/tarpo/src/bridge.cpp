/* The compiled side of the R package.
 *
 *   - The library's host routines are registered for .C as they are: every
 *     argument an address, exactly as the library declares them.
 *   - The workload routines are called through .Call on R's vectors (64-bit
 *     lengths), with the thread count R passes and a progress callback that
 *     checks for an interrupt on R's thread.
 *   - At load, an error handler is installed that records a failure's text, so
 *     that the R wrappers can raise it as an R condition of class
 *     "tarpo_error" after the call returns, and a console handler that sends
 *     the library's console texts through R's output. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include <cstdint>
#include <cstring>

#include "tarpo.h"
#include "tarpo_api.h"

/* The first failure since the last take; later ones of the same call are
 * dropped.  A workload routine may report from one of its threads, so the slot
 * is claimed with an atomic flag. */
static char failure_text[1024];
static volatile char failure_claimed;
static volatile int failure_ready;

static void record_failure(const char* message, void* context) {
  (void)context;
  if (__atomic_test_and_set(&failure_claimed, __ATOMIC_ACQ_REL)) return;
  size_t length = strlen(message);
  if (length >= sizeof failure_text) length = sizeof failure_text - 1;
  memcpy(failure_text, message, length);
  failure_text[length] = '\0';
  __atomic_store_n(&failure_ready, 1, __ATOMIC_RELEASE);
}

static void clear_failure(void) {
  __atomic_store_n(&failure_ready, 0, __ATOMIC_RELEASE);
  __atomic_clear(&failure_claimed, __ATOMIC_RELEASE);
}

/* The recorded failure as a string (and cleared), or NULL when there is none. */
static SEXP take_failure(void) {
  if (!__atomic_load_n(&failure_ready, __ATOMIC_ACQUIRE)) return R_NilValue;
  SEXP text = PROTECT(Rf_mkString(failure_text));
  clear_failure();
  UNPROTECT(1);
  return text;
}

static SEXP tarpo_r_take_failure(void) { return take_failure(); }

static SEXP tarpo_r_clear_failure(void) {
  clear_failure();
  return R_NilValue;
}

/* ---- Console --------------------------------------------------------- */

/* The library's standard-output lines go straight to Rprintf; its
 * standard-error texts are kept until the call returns and then shown by the
 * R wrapper with message(), so that suppressMessages() and message sinks see
 * them.  The host routines write only on the caller's thread, R's. */
static char console_errors[4096];
static size_t console_errors_length;

static void on_console(const char* text, int stream, void* context) {
  (void)context;
  if (stream != TARPO_CONSOLE_STDERR) {
    Rprintf("%s", text);
    return;
  }
  size_t length = strlen(text);
  const size_t room = sizeof console_errors - 1 - console_errors_length;
  if (length > room) length = room;
  memcpy(console_errors + console_errors_length, text, length);
  console_errors_length += length;
  console_errors[console_errors_length] = '\0';
}

static SEXP tarpo_r_take_console_errors(void) {
  if (console_errors_length == 0) return R_NilValue;
  SEXP text = PROTECT(Rf_mkString(console_errors));
  console_errors_length = 0;
  UNPROTECT(1);
  return text;
}

/* ---- Progress and interrupts -------------------------------------------- */

typedef struct progress_state {
  int interrupted;
  int show;  /* draw a progress bar: getOption("tarpo.progress") */
  int calls; /* callbacks so far, about 50 ms apart */
  int drawn; /* percent last drawn, or -1 */
} progress_state;

static void check_interrupt(void* unused) {
  (void)unused;
  R_CheckUserInterrupt();
}

/* A bar in the manner of txtProgressBar, on R's error stream so that it never
 * mixes with results, drawn only once a call has run about half a second. */
static void draw_progress(progress_state* state, double fraction_done) {
  enum { kWidth = 50, kFirstCall = 10 };
  if (!state->show || ++state->calls < kFirstCall) return;
  const int percent = (int)(100.0 * fraction_done + 0.5);
  if (percent == state->drawn) return;
  char bar[kWidth + 1];
  const int filled = percent * kWidth / 100;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '=' : ' ';
  bar[kWidth] = '\0';
  REprintf("\r  |%s| %3d%%", bar, percent);
  state->drawn = percent;
}

/* Called on R's thread while a routine runs.  R_CheckUserInterrupt leaves by a
 * long jump when an interrupt is pending; R_ToplevelExec stops that jump here,
 * so that the routine can stop and clean up, and the R wrapper signals the
 * interrupt once the call has returned. */
static int on_progress(double fraction_done, void* context) {
  progress_state* state = static_cast<progress_state*>(context);
  if (!R_ToplevelExec(check_interrupt, NULL)) state->interrupted = 1;
  if (!state->interrupted) draw_progress(state, fraction_done);
  return state->interrupted;
}

static tarpo_run_options run_options(SEXP threads, progress_state* state) {
  state->interrupted = 0;
  state->show = Rf_asLogical(Rf_GetOption1(Rf_install("tarpo.progress"))) == TRUE;
  state->calls = 0;
  state->drawn = -1;
  tarpo_run_options options = TARPO_RUN_OPTIONS_INIT;
  options.threads = (int64_t)Rf_asReal(threads);
  options.progress = on_progress;
  options.progress_context = state;
  return options;
}

/* list(value, status, interrupted): the wrapper in R turns a status other than
 * TARPO_OK into a condition. */
static SEXP outcome(SEXP value, tarpo_status status, const progress_state* state) {
  if (state->drawn >= 0) REprintf("\n");
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(result, 0, value);
  SET_VECTOR_ELT(result, 1, Rf_ScalarInteger((int)status));
  SET_VECTOR_ELT(result, 2, Rf_ScalarLogical(state->interrupted));
  UNPROTECT(1);
  return result;
}

/* Runs one workload routine with the run options of `threads` and a cleared
 * failure record; `out` (what it writes into, protected by the caller) and its
 * status become outcome()'s list. */
template <class Call>
static SEXP run_routine(SEXP out, SEXP threads, Call call) {
  progress_state state = {0};
  tarpo_run_options options = run_options(threads, &state);
  clear_failure();
  const tarpo_status status = call(&options);
  return outcome(out, status, &state);
}

/* ---- The workload routines ---------------------------------------------- */

static SEXP tarpo_r_correlation(SEXP method, SEXP x, SEXP y, SEXP threads) {
  SEXP value = PROTECT(Rf_allocVector(REALSXP, 1));
  SEXP result = run_routine(value, threads, [&](const tarpo_run_options* options) {
    return tarpo_correlation(Rf_asInteger(method), (int64_t)XLENGTH(x), REAL(x), REAL(y),
                             REAL(value), options);
  });
  UNPROTECT(1);
  return result;
}

static SEXP tarpo_r_correlation_matrix(SEXP method, SEXP data, SEXP rows, SEXP columns,
                                       SEXP threads) {
  const int64_t p = (int64_t)Rf_asReal(columns);
  SEXP value = PROTECT(Rf_allocMatrix(REALSXP, (int)p, (int)p));
  SEXP result = run_routine(value, threads, [&](const tarpo_run_options* options) {
    return tarpo_correlation_matrix(Rf_asInteger(method), (int64_t)Rf_asReal(rows), p, REAL(data),
                                    REAL(value), options);
  });
  UNPROTECT(1);
  return result;
}

static SEXP tarpo_r_nested_gumbel_draws(SEXP targets, SEXP u, SEXP v, SEXP outer, SEXP inner,
                                        SEXP threads) {
  const R_xlen_t n = XLENGTH(targets);
  SEXP w = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP result = run_routine(w, threads, [&](const tarpo_run_options* options) {
    return tarpo_nested_gumbel_draws((int64_t)n, REAL(targets), REAL(u), REAL(v), Rf_asReal(outer),
                                     Rf_asReal(inner), REAL(w), NULL, options);
  });
  UNPROTECT(1);
  return result;
}

static SEXP tarpo_r_generator_values(SEXP function, SEXP t, SEXP delta, SEXP theta, SEXP threads) {
  const R_xlen_t n = XLENGTH(t);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP result = run_routine(out, threads, [&](const tarpo_run_options* options) {
    return tarpo_generator_values(Rf_asInteger(function), (int64_t)n, REAL(t), Rf_asReal(delta),
                                  Rf_asReal(theta), REAL(out), options);
  });
  UNPROTECT(1);
  return result;
}

static SEXP tarpo_r_kernel_values(SEXP kernel, SEXP x, SEXP threads) {
  const R_xlen_t n = XLENGTH(x);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP result = run_routine(out, threads, [&](const tarpo_run_options* options) {
    return tarpo_kernel_values(Rf_asInteger(kernel), (int64_t)n, REAL(x), REAL(out), options);
  });
  UNPROTECT(1);
  return result;
}

static SEXP tarpo_r_cond_b6_prob_values(SEXP u, SEXP v, SEXP w, SEXP outer, SEXP inner,
                                        SEXP threads) {
  const R_xlen_t n = XLENGTH(u);
  SEXP values = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(values, 0, Rf_allocVector(REALSXP, n));
  SET_VECTOR_ELT(values, 1, Rf_allocVector(REALSXP, n));
  SEXP result = run_routine(values, threads, [&](const tarpo_run_options* options) {
    return tarpo_cond_b6_prob_values((int64_t)n, REAL(u), REAL(v), REAL(w), Rf_asReal(outer),
                                     Rf_asReal(inner), REAL(VECTOR_ELT(values, 0)),
                                     REAL(VECTOR_ELT(values, 1)), options);
  });
  UNPROTECT(1);
  return result;
}

/* ---- Empirical copula of raw data ----------------------------------------- */

static SEXP tarpo_r_empirical_copula(SEXP x, SEXP y, SEXP u, SEXP v, SEXP extension, SEXP threads) {
  const R_xlen_t m = XLENGTH(u);
  SEXP c = PROTECT(Rf_allocVector(REALSXP, m));
  SEXP result = run_routine(c, threads, [&](const tarpo_run_options* options) {
    return tarpo_empirical_copula((int64_t)XLENGTH(x), REAL(x), REAL(y), (int64_t)m, REAL(u),
                                  REAL(v), Rf_asInteger(extension), REAL(c), options);
  });
  UNPROTECT(1);
  return result;
}

static SEXP tarpo_r_empirical_copula_at_sample(SEXP x, SEXP y, SEXP threads) {
  const R_xlen_t n = XLENGTH(x);
  SEXP w = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP result = run_routine(w, threads, [&](const tarpo_run_options* options) {
    return tarpo_empirical_copula_at_sample((int64_t)n, REAL(x), REAL(y), REAL(w), options);
  });
  UNPROTECT(1);
  return result;
}

/* ---- Kernel regression -------------------------------------------------- */

/* The point matrices are R's own (column-major, n x d and m x d doubles), read
 * in place; the counts come from the R wrapper, which has checked the shapes. */

static SEXP tarpo_r_kernel_regression(SEXP kernel, SEXP x, SEXP y, SEXP n, SEXP d, SEXP points,
                                      SEXP m, SEXP bandwidths, SEXP threads) {
  const int64_t count = (int64_t)Rf_asReal(m);
  SEXP estimates = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)count));
  SEXP result = run_routine(estimates, threads, [&](const tarpo_run_options* options) {
    return tarpo_kernel_regression(Rf_asInteger(kernel), TARPO_COLUMN_MAJOR, (int64_t)Rf_asReal(n),
                                   (int64_t)Rf_asReal(d), REAL(x), REAL(y), count, REAL(points),
                                   REAL(bandwidths), REAL(estimates), options);
  });
  UNPROTECT(1);
  return result;
}

static SEXP tarpo_r_kernel_regression_cv(SEXP kernel, SEXP x, SEXP y, SEXP n, SEXP d,
                                         SEXP bandwidths, SEXP threads) {
  SEXP score = PROTECT(Rf_allocVector(REALSXP, 1));
  SEXP result = run_routine(score, threads, [&](const tarpo_run_options* options) {
    return tarpo_kernel_regression_cv(Rf_asInteger(kernel), TARPO_COLUMN_MAJOR,
                                      (int64_t)Rf_asReal(n), (int64_t)Rf_asReal(d), REAL(x),
                                      REAL(y), REAL(bandwidths), REAL(score), options);
  });
  UNPROTECT(1);
  return result;
}

/* list(bandwidths, score, evaluations) as the value. */
static SEXP tarpo_r_kernel_regression_bandwidths(SEXP kernel, SEXP x, SEXP y, SEXP n, SEXP d,
                                                 SEXP threads) {
  const int64_t coordinates = (int64_t)Rf_asReal(d);
  SEXP values = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(values, 0, Rf_allocVector(REALSXP, (R_xlen_t)coordinates));
  SET_VECTOR_ELT(values, 1, Rf_allocVector(REALSXP, 1));
  int64_t evaluations = 0;
  SEXP result = run_routine(values, threads, [&](const tarpo_run_options* options) {
    const tarpo_status status = tarpo_kernel_regression_bandwidths(
        Rf_asInteger(kernel), TARPO_COLUMN_MAJOR, (int64_t)Rf_asReal(n), coordinates, REAL(x),
        REAL(y), REAL(VECTOR_ELT(values, 0)), REAL(VECTOR_ELT(values, 1)), &evaluations, options);
    SET_VECTOR_ELT(values, 2, Rf_ScalarReal((double)evaluations));
    return status;
  });
  UNPROTECT(1);
  return result;
}

/* ---- Registration ------------------------------------------------------- */

static const R_CMethodDef c_methods[] = {
    {"empirfunc", (DL_FUNC)&empirfunc, 5, NULL},
    {"empircop", (DL_FUNC)&empircop, 3, NULL},
    {"interpcopR", (DL_FUNC)&interpcopR, 8, NULL},
    {"rho_EC", (DL_FUNC)&rho_EC, 5, NULL},
    {"tau_EC", (DL_FUNC)&tau_EC, 5, NULL},
    {"jointDensity", (DL_FUNC)&jointDensity, 10, NULL},
    {"get2peaks", (DL_FUNC)&get2peaks, 8, NULL},
    {"inverseDerivPhiBB", (DL_FUNC)&inverseDerivPhiBB, 10, NULL},
    {"getRandomW_B6", (DL_FUNC)&getRandomW_B6, 11, NULL},
    {"kreg", (DL_FUNC)&kreg, 9, NULL},
    {NULL, NULL, 0, NULL},
};

static const R_CallMethodDef call_methods[] = {
    {"tarpo_r_take_failure", (DL_FUNC)&tarpo_r_take_failure, 0},
    {"tarpo_r_clear_failure", (DL_FUNC)&tarpo_r_clear_failure, 0},
    {"tarpo_r_take_console_errors", (DL_FUNC)&tarpo_r_take_console_errors, 0},
    {"tarpo_r_correlation", (DL_FUNC)&tarpo_r_correlation, 4},
    {"tarpo_r_correlation_matrix", (DL_FUNC)&tarpo_r_correlation_matrix, 5},
    {"tarpo_r_nested_gumbel_draws", (DL_FUNC)&tarpo_r_nested_gumbel_draws, 6},
    {"tarpo_r_generator_values", (DL_FUNC)&tarpo_r_generator_values, 5},
    {"tarpo_r_kernel_values", (DL_FUNC)&tarpo_r_kernel_values, 3},
    {"tarpo_r_cond_b6_prob_values", (DL_FUNC)&tarpo_r_cond_b6_prob_values, 6},
    {"tarpo_r_empirical_copula", (DL_FUNC)&tarpo_r_empirical_copula, 6},
    {"tarpo_r_empirical_copula_at_sample", (DL_FUNC)&tarpo_r_empirical_copula_at_sample, 3},
    {"tarpo_r_kernel_regression", (DL_FUNC)&tarpo_r_kernel_regression, 9},
    {"tarpo_r_kernel_regression_cv", (DL_FUNC)&tarpo_r_kernel_regression_cv, 7},
    {"tarpo_r_kernel_regression_bandwidths", (DL_FUNC)&tarpo_r_kernel_regression_bandwidths, 6},
    {NULL, NULL, 0},
};

extern "C" void attribute_visible R_init_tarpo(DllInfo* dll) {
  R_registerRoutines(dll, c_methods, call_methods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
  tarpo_set_error_handler(record_failure, NULL);
  tarpo_set_console_handler(on_console, NULL);
}

/* The library must never call a handler whose code is gone. */
extern "C" void attribute_visible R_unload_tarpo(DllInfo* dll) {
  (void)dll;
  tarpo_set_error_handler(NULL, NULL);
  tarpo_set_console_handler(NULL, NULL);
}
