/* The console through the exported boundary: a console handler receives each
 * routine's text byte for byte in place of descriptors 1 and 2, removing it
 * restores the streams, and a host whose streams are closed pipes is not
 * ended by a console text. */
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include "host_test.h"
#include "tarpo.h"

static tarpo_empirfunc_fn* empirfunc_call;
static tarpo_empircop_fn* empircop_call;
static tarpo_interpcopR_fn* interpcop_call;
static tarpo_rank_correlation_fn* rho_call;
static tarpo_rank_correlation_fn* tau_call;
static tarpo_kreg_fn* kreg_call;
static tarpo_set_error_handler_fn* set_handler;
static tarpo_set_console_handler_fn* set_console_handler;

/* Everything the handler received, as one text per stream, and its calls. */
typedef struct {
  char text[3][1024];
  int calls;
  int bad_stream;
} received_console;

static void receive(const char* text, int stream, void* context) {
  received_console* r = (received_console*)context;
  ++r->calls;
  if (stream != TARPO_CONSOLE_STDOUT && stream != TARPO_CONSOLE_STDERR) {
    r->bad_stream = 1;
    return;
  }
  strncat(r->text[stream], text, sizeof r->text[stream] - strlen(r->text[stream]) - 1);
}

/* Inputs shared by the calls below. */
static const double values[] = {0.1, 0.5, 0.9};
static const double sample[] = {0.2, 0.4, 0.6};
static const int three = 3, two = 2, zero = 0, one = 1, bad_code = 8;
static const int ranks[] = {1, 0, 2};
static const double lines[] = {0.0, 0.2, 0.4, 0.6, 1.0};
static const int index_identity[] = {0, 1, 2, 3, 4};
static const double design[] = {0.0, 1.0};
static const double responses[] = {2.0, 4.0};
static const double bandwidth = 0.25;

typedef enum { EMPIRFUNC, EMPIRCOP, RHO, TAU, KREG, KREG_BAD_CODE, INTERPCOP, N_CALLS } call_id;

static void make_call(call_id id) {
  int steps[3] = {-1, -1, -1};
  int cells[4] = {1, 0, 0, 1};
  int cumulative[4];
  double result = 0.0;
  double estimate = 0.0;
  const double u[] = {-0.2, 0.5};
  const double v[] = {0.5, 1.34};
  const int five = 5;
  double copula[2];
  switch (id) {
    case EMPIRFUNC:
      empirfunc_call(values, sample, &three, &three, steps);
      break;
    case EMPIRCOP:
      empircop_call((int*)&two, cells, cumulative);
      break;
    case RHO:
      rho_call(NULL, NULL, ranks, &three, &result);
      break;
    case TAU:
      tau_call(NULL, NULL, ranks, &three, &result);
      break;
    case KREG:
      kreg_call(design, responses, values, &estimate, &two, &one, &one, &one, &bandwidth);
      break;
    case KREG_BAD_CODE:
      kreg_call(design, responses, values, &estimate, &two, &one, &one, &bad_code, &bandwidth);
      break;
    case INTERPCOP:
      interpcop_call(lines, lines, index_identity, &five, u, v, &two, copula);
      break;
    default:
      break;
  }
}

/* What each call writes, on descriptor 1 and on descriptor 2. */
static const struct {
  call_id id;
  const char* out;
  const char* err;
  int texts;
} expected[] = {
    {EMPIRFUNC, "Total length of the array  3\n", "", 1},
    {EMPIRCOP, "Total length of the array  2\n", "", 1},
    {RHO, "0.5\n", "", 1},
    {TAU, "0.333333\n", "", 1},
    {KREG, "Bandwidth = 0.25\n", "", 1},
    {KREG_BAD_CODE, "Bandwidth = 0.25\n Error in the choice of kernel", "", 2},
    {INTERPCOP, "", "Problem in I and J: I -1   J 1  ", 1},
};

static void check_handler_receives_every_text(void) {
  host_capture out;
  for (int c = 0; c < (int)(sizeof expected / sizeof expected[0]); ++c) {
    received_console got;
    memset(&got, 0, sizeof got);
    set_console_handler(receive, &got);
    CAPTURED(&out, make_call(expected[c].id));
    set_console_handler(NULL, NULL);
    /* Nothing reaches the descriptors; the handler gets the same bytes. */
    CHECK_TEXT(out.out, "");
    CHECK_TEXT(out.err, "");
    CHECK_TEXT(got.text[TARPO_CONSOLE_STDOUT], expected[c].out);
    CHECK_TEXT(got.text[TARPO_CONSOLE_STDERR], expected[c].err);
    CHECK(got.calls == expected[c].texts && !got.bad_stream);

    /* Removed, the streams get the texts again. */
    CAPTURED(&out, make_call(expected[c].id));
    CHECK_TEXT(out.out, expected[c].out);
    CHECK_TEXT(out.err, expected[c].err);
    CHECK(got.calls == expected[c].texts);
  }
}

/* The failure report is not a console text: without an error handler it
 * still goes to standard error, and with one to the error handler. */
static void check_failures_bypass_the_console_handler(void) {
  host_capture out;
  received_console got;
  host_recorded_error record;
  double rho = -1.0;
  memset(&got, 0, sizeof got);
  memset(&record, 0, sizeof record);
  set_console_handler(receive, &got);
  CAPTURED(&out, rho_call(NULL, NULL, ranks, &zero, &rho));
  CHECK_TEXT(out.err, "tarpo: 2D range error: dimension 1\n");
  set_handler(host_record_error, &record);
  CAPTURED(&out, rho_call(NULL, NULL, ranks, &zero, &rho));
  set_handler(NULL, NULL);
  set_console_handler(NULL, NULL);
  CHECK_TEXT(out.out, "");
  CHECK_TEXT(out.err, "");
  CHECK_TEXT(record.message, "2D range error: dimension 1");
  CHECK(got.calls == 0 && rho == -1.0);
}

static int pipe_signal_blocked(void) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, NULL, &mask);
  return sigismember(&mask, SIGPIPE);
}

static int pipe_signal_pending(void) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE);
}

/* In a child whose descriptors 1 and 2 are pipes without a reader: every
 * console text and a failure report, then a normal exit, which flushes
 * standard output.  Exit codes above 0 name what went wrong. */
static int child_with_closed_pipes(int host_blocks_the_signal) {
  int ends[2];
  double tau = 0.0;
  if (pipe(ends) != 0) return 10;
  close(ends[0]);
  dup2(ends[1], 1);
  dup2(ends[1], 2);
  close(ends[1]);
  if (host_blocks_the_signal) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, NULL);
  }
  for (int c = 0; c < N_CALLS; ++c) make_call((call_id)c);
  rho_call(NULL, NULL, ranks, &zero, &tau); /* the failure report on descriptor 2 */
  errno = 0;
  tau_call(NULL, NULL, ranks, &three, &tau);
  if (errno != 0) return 11;
  if (fabs(tau - 1.0 / 3.0) > 1e-15) return 12;
  /* The mask is the host's again, and no signal waits for it. */
  if (pipe_signal_blocked() != host_blocks_the_signal) return 13;
  if (pipe_signal_pending()) return 14;
  /* Last, a print text: it waits in the buffer for the flush at exit. */
  make_call(KREG_BAD_CODE);
  return 0;
}

static void check_closed_pipes_cost_the_text(void) {
  for (int blocked = 0; blocked <= 1; ++blocked) {
    int status = 0;
    pid_t child;
    fflush(stdout);
    fflush(stderr);
    child = fork();
    if (child == 0) exit(child_with_closed_pipes(blocked));
    CHECK(child > 0 && waitpid(child, &status, 0) == child);
    if (WIFSIGNALED(status)) fprintf(stderr, "child ended by signal %d\n", WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      fprintf(stderr, "child exited with %d\n", WEXITSTATUS(status));
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

int main(int argc, char** argv) {
  host_open(argc, argv);
  empirfunc_call = (tarpo_empirfunc_fn*)host_routine("empirfunc");
  empircop_call = (tarpo_empircop_fn*)host_routine(TARPO_SYM_EMPIRCOP);
  interpcop_call = (tarpo_interpcopR_fn*)host_routine("interpcopR");
  rho_call = (tarpo_rank_correlation_fn*)host_routine("rho_EC");
  tau_call = (tarpo_rank_correlation_fn*)host_routine("tau_EC");
  kreg_call = (tarpo_kreg_fn*)host_routine("kreg");
  set_handler = (tarpo_set_error_handler_fn*)host_routine("tarpo_set_error_handler");
  set_console_handler = (tarpo_set_console_handler_fn*)host_routine("tarpo_set_console_handler");
  check_handler_receives_every_text();
  check_failures_bypass_the_console_handler();
  check_closed_pipes_cost_the_text();
  return host_finish();
}
