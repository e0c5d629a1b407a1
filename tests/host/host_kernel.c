/* The kernels and kreg through the exported boundary: typed kernel symbols,
 * kreg's console lines on descriptor 1, its failures on descriptor 2 or
 * through a handler, and the host going on after each. */
#include "host_test.h"
#include "tarpo.h"

static tarpo_kreg_fn* kreg_call;
static tarpo_set_error_handler_fn* set_handler;

/* Values are compared with ==, so the constants must keep every digit. The seventh kernel stands
   apart: it fits exp(-u / 2), is not cut off at 1.0 and passes NaN on, where the other six return
   0. */
static void check_kernels(void) {
  static const char* const symbols[] = {TARPO_SYM_KERNEL1, TARPO_SYM_KERNEL2, TARPO_SYM_KERNEL3,
                                        TARPO_SYM_KERNEL4, TARPO_SYM_KERNEL5, TARPO_SYM_KERNEL6,
                                        TARPO_SYM_KERNEL7};
  const double at_half[] = {0.5, cos(0.7853981625), 0.5, 0.5, 0.25, 0.125, exp(-0.25)};
  const double at_zero[] = {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0};
  for (int k = 0; k < 7; ++k) {
    tarpo_kernel_fn* kernel = (tarpo_kernel_fn*)host_routine(symbols[k]);
    CHECK(kernel(0.5) == at_half[k]);
    CHECK(kernel(0.0) == at_zero[k]);
    CHECK(k == 6 ? kernel(1.0) == exp(-0.5) : kernel(1.0) == 0.0);
    CHECK(k == 6 ? isnan(kernel(NAN)) : kernel(NAN) == 0.0);
  }
}

/* One kreg call and the whole standard output text it must produce. */
typedef struct {
  int code;
  double bandwidth;
  const char* out;
} console_case;

/* Two design points on a line, one evaluation point between them. */
static void check_console(void) {
  static const double design[] = {0.0, 1.0};
  static const double responses[] = {2.0, 4.0};
  static const double eval[] = {0.5};
  const int n_design = 2, n_dims = 1, n_eval = 1;
  /* Codes 1 to 7 are accepted; 0, 8 and -3 are rejected, but only after the bandwidth line is out.
     The numbers follow %g, with six significant digits: 1.0 / 3.0 prints as 0.333333. */
  const console_case cases[] = {
      {4, 1.0, "Bandwidth = 1\n"},
      {1, 2.5, "Bandwidth = 2.5\n"},
      {7, 1.0 / 3.0, "Bandwidth = 0.333333\n"},
      {7, 1e7, "Bandwidth = 1e+07\n"},
      {0, 1.0, "Bandwidth = 1\n Error in the choice of kernel"},
      {8, -0.4, "Bandwidth = -0.4\n Error in the choice of kernel"},
      {-3, 1e-7, "Bandwidth = 1e-07\n Error in the choice of kernel"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const console_case* c = &cases[i];
    /* A marker no valid case produces: if it survives, a rejected code wrote no estimate. */
    double estimate = 99.0;
    host_capture out;
    CAPTURED(&out, kreg_call(design, responses, eval, &estimate, &n_design, &n_dims, &n_eval,
                             &c->code, &c->bandwidth));
    CHECK_TEXT(out.out, c->out);
    CHECK_TEXT(out.err, "");
    if (c->code >= 1 && c->code <= 7) {
      /* The point 0.5 is equally far from both design points, so both weights are some w and the
         estimate is (2w + 4w) / 2w = 3, whatever the kernel or bandwidth here. */
      CHECK(fabs(estimate - 3.0) < 1e-15); /* symmetric weights */
    } else {
      CHECK(estimate == 99.0);
    }
  }
}

/* The rejected-kernel text has no newline: the next line written continues it. */
static void check_rejected_code_continues_the_line(void) {
  /* With all sizes zero the null arrays hold nothing to read, which leaves the rejected code as
     the subject. */
  const int zero = 0, code = 9;
  const double bandwidth = 1.0;
  host_capture out;
  /* The printf shares the capture with the call so that the order of the two texts is tested too. */
  CAPTURED(&out, {
    kreg_call(NULL, NULL, NULL, NULL, &zero, &zero, &zero, &code, &bandwidth);
    printf("next\n");
  });
  CHECK_TEXT(out.out,
             "Bandwidth = 1\n Error in the choice of kernel"
             "next\n");
}

/* The message is the text a handler gets, without the "tarpo: " prefix of the default report. It
   must not be empty, since its last character is inspected below. */
typedef struct {
  int n_design, n_dims, n_eval, code;
  double bandwidth;
  const char* message;
  double first_estimate; /* what estimates[0] holds afterwards */
} failure_case;

static void check_failures(void) {
  static const double design[] = {0.0, 0.1};
  static const double responses[] = {1.0, 3.0};
  static const double eval[] = {0.05, 9.0};
  /* In the first case 0.05 lies midway between the design points, giving (1 + 3) / 2 = 2, while
     9.0 gets no weight from either. A zero bandwidth already fails at the first point, and the bad
     counts fail before any estimate is written. */
  const failure_case cases[] = {
      /* The second point is far: the first estimate stays, the second is untouched. */
      {2, 1, 2, 4, 0.5, "Division by zero in the kernel computation. \n", 2.0},
      {2, 1, 2, 1, 0.0, "Division by zero in the kernel computation. \n", 99.0},
      {-1, 1, 2, 4, 1.0, "out of memory", 99.0},
      {2, 1, -1, 4, 1.0, "out of memory", 99.0},
      {266338305, 1, 2, 4, 1.0, "out of memory", 99.0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const failure_case* c = &cases[i];
    char expected[256];
    double estimates[2] = {99.0, 99.0};
    host_capture out;
    host_recorded_error record = {"", 0};

    CAPTURED(&out, kreg_call(design, responses, eval, estimates, &c->n_design, &c->n_dims,
                             &c->n_eval, &c->code, &c->bandwidth));
    /* The default report ends in exactly one newline: "out of memory" gains one, the division text
       already has its own. */
    snprintf(expected, sizeof expected, "tarpo: %s%s", c->message,
             c->message[strlen(c->message) - 1] == '\n' ? "" : "\n");
    CHECK_TEXT(out.err, expected);
    snprintf(expected, sizeof expected, "Bandwidth = %g\n", c->bandwidth);
    CHECK_TEXT(out.out, expected);
    CHECK(estimates[0] == c->first_estimate);
    CHECK(estimates[1] == 99.0);

    /* The same call again, now with a handler: the message must arrive once and unchanged, and
       standard error stay empty. */
    set_handler(host_record_error, &record);
    CAPTURED(&out, kreg_call(design, responses, eval, estimates, &c->n_design, &c->n_dims,
                             &c->n_eval, &c->code, &c->bandwidth));
    /* Removed before record goes out of scope, and so that the next case reports to standard error
       again. */
    set_handler(NULL, NULL);
    CHECK(record.calls == 1);
    CHECK_TEXT(record.message, c->message);
    CHECK_TEXT(out.err, "");
  }
}

int main(int argc, char** argv) {
  host_open(argc, argv);
  kreg_call = (tarpo_kreg_fn*)host_routine("kreg");
  set_handler = (tarpo_set_error_handler_fn*)host_routine("tarpo_set_error_handler");
  check_kernels();
  check_console();
  check_rejected_code_continues_the_line();
  /* Needs both pointers, as it switches the error handler on and off for each case. */
  check_failures();
  return host_finish();
}
