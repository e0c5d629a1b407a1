/* Every host routine and value routine of the library, looked up by its exact
 * symbol as a host does.  Shared by the reliability hosts (C and C++). */
#ifndef TARPO_RELIABILITY_ROUTINES_H
#define TARPO_RELIABILITY_ROUTINES_H

#include "host_test.h"
#include "tarpo.h"

/* Fills one table of typed function pointers from symbol names, so that a test can call the
   library through struct fields. load_routines hands each name to host_routine by way of
   TARPO_LOOKUP and stores the cast result in a caller-owned tarpo_routines. The counts here size
   both the pointer arrays and their name lists, so they must change together: a count raised
   without a new name leaves a null name that the loops still look up. */
enum { N_VALUE3 = 10, N_VALUE2 = 4, N_KERNELS = 7 };

typedef struct {
  tarpo_empirfunc_fn* empirfunc;
  tarpo_empircop_fn* empircop;
  tarpo_interpcopR_fn* interpcopR;
  tarpo_rank_correlation_fn* rho_EC;
  tarpo_rank_correlation_fn* tau_EC;
  tarpo_jointDensity_fn* jointDensity;
  tarpo_get2peaks_fn* get2peaks;
  tarpo_inverseDerivPhiBB_fn* inverseDerivPhiBB;
  tarpo_getRandomW_B6_fn* getRandomW_B6;
  tarpo_kreg_fn* kreg;
  tarpo_generator_fn* value3[N_VALUE3]; /* PhiPrime and PhiPrimePrime of BB1, BB2, BB3, BB6, BB7 */
  tarpo_gumbel_fn* value2[N_VALUE2];    /* the Gumbel pair, KCGumbel, PrimeKCGumbel */
  tarpo_kernel_fn* kernel[N_KERNELS];
  tarpo_CondB6Prob_fn* CondB6Prob;
  tarpo_set_error_handler_fn* set_handler;
  tarpo_set_console_handler_fn* set_console_handler;
} tarpo_routines;

/* `type` is a function type, not a pointer type, since the macro adds the `*`. The cast hides any
   mismatch from the compiler, so `type` must agree with the symbol's real signature. */
#define TARPO_LOOKUP(type, name) ((type*)host_routine(name))

/* Assigns every field, so `r` may be uninitialised on entry. */
static inline void load_routines(tarpo_routines* r) {
  /* The order fixes the indices in value3: a family at position k has PhiPrime at 2k and
     PhiPrimePrime at 2k + 1, so BB3 (k = 2) is at 4 and 5. */
  static const char* const value3_names[N_VALUE3] = {
      TARPO_SYM_PHI_PRIME_BB1,       TARPO_SYM_PHI_PRIME_PRIME_BB1, TARPO_SYM_PHI_PRIME_BB2,
      TARPO_SYM_PHI_PRIME_PRIME_BB2, TARPO_SYM_PHI_PRIME_BB3,       TARPO_SYM_PHI_PRIME_PRIME_BB3,
      TARPO_SYM_PHI_PRIME_BB6,       TARPO_SYM_PHI_PRIME_PRIME_BB6, TARPO_SYM_PHI_PRIME_BB7,
      TARPO_SYM_PHI_PRIME_PRIME_BB7};
  static const char* const value2_names[N_VALUE2] = {
      TARPO_SYM_PHI_PRIME_GUMBEL, TARPO_SYM_PHI_PRIME_PRIME_GUMBEL, TARPO_SYM_KC_GUMBEL,
      TARPO_SYM_PRIME_KC_GUMBEL};
  /* Indices start at 0, so TARPO_SYM_KERNEL1 lands in kernel[0] and TARPO_SYM_KERNEL7 in
     kernel[6]. */
  static const char* const kernel_names[N_KERNELS] = {
      TARPO_SYM_KERNEL1, TARPO_SYM_KERNEL2, TARPO_SYM_KERNEL3, TARPO_SYM_KERNEL4,
      TARPO_SYM_KERNEL5, TARPO_SYM_KERNEL6, TARPO_SYM_KERNEL7};
  int i;
  r->empirfunc = TARPO_LOOKUP(tarpo_empirfunc_fn, "empirfunc");
  r->empircop = TARPO_LOOKUP(tarpo_empircop_fn, TARPO_SYM_EMPIRCOP);
  r->interpcopR = TARPO_LOOKUP(tarpo_interpcopR_fn, "interpcopR");
  r->rho_EC = TARPO_LOOKUP(tarpo_rank_correlation_fn, "rho_EC");
  r->tau_EC = TARPO_LOOKUP(tarpo_rank_correlation_fn, "tau_EC");
  r->jointDensity = TARPO_LOOKUP(tarpo_jointDensity_fn, "jointDensity");
  r->get2peaks = TARPO_LOOKUP(tarpo_get2peaks_fn, TARPO_SYM_GET2PEAKS);
  r->inverseDerivPhiBB = TARPO_LOOKUP(tarpo_inverseDerivPhiBB_fn, "inverseDerivPhiBB");
  r->getRandomW_B6 = TARPO_LOOKUP(tarpo_getRandomW_B6_fn, TARPO_SYM_GET_RANDOM_W_B6);
  r->kreg = TARPO_LOOKUP(tarpo_kreg_fn, "kreg");
  /* One cast serves the whole list, so a routine with another signature needs its own field. */
  for (i = 0; i < N_VALUE3; ++i) r->value3[i] = TARPO_LOOKUP(tarpo_generator_fn, value3_names[i]);
  for (i = 0; i < N_VALUE2; ++i) r->value2[i] = TARPO_LOOKUP(tarpo_gumbel_fn, value2_names[i]);
  for (i = 0; i < N_KERNELS; ++i) r->kernel[i] = TARPO_LOOKUP(tarpo_kernel_fn, kernel_names[i]);
  r->CondB6Prob = TARPO_LOOKUP(tarpo_CondB6Prob_fn, TARPO_SYM_COND_B6_PROB);
  r->set_handler = TARPO_LOOKUP(tarpo_set_error_handler_fn, "tarpo_set_error_handler");
  r->set_console_handler = TARPO_LOOKUP(tarpo_set_console_handler_fn, "tarpo_set_console_handler");
}

#endif
