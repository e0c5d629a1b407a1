/* Every host routine and value routine of the library, looked up by its exact
 * symbol as a host does.  Shared by the reliability hosts (C and C++). */
#ifndef TARPO_RELIABILITY_ROUTINES_H
#define TARPO_RELIABILITY_ROUTINES_H

#include "host_test.h"
#include "tarpo.h"

typedef void empirfunc_fn(const double*, const double*, const int*, const int*, int*);
typedef void empircop_fn(int*, int*, int*);
typedef void interpcopR_fn(const double*, const double*, const int*, const int*, const double*,
                           const double*, const int*, double*);
typedef void rank_fn(const void*, const void*, const int*, const int*, double*);
typedef void jointDensity_fn(const double*, const double*, const int*, const double*, const double*,
                             const int*, const void*, double*, const double*, const double*);
typedef void get2peaks_fn(double*, double*, double*, double*, int*, double*, int*, int*);
typedef void inverseDerivPhiBB_fn(const double*, const int*, const double*, const double*, double*,
                                  const int*, const double*, const double*, const int*, int*);
typedef void getRandomW_B6_fn(double*, int*, double*, double*, double*, double*, double*, double*,
                              double*, int*, int*);
typedef void kreg_fn(const double*, const double*, const double*, double*, const int*, const int*,
                     const int*, const int*, const double*);
typedef double value3_fn(double, double, double);
typedef double value2_fn(double, double);
typedef double value1_fn(double);
typedef void CondB6Prob_fn(double, double, double, double, double, double*, double*);
typedef void set_handler_fn(tarpo_error_handler, void*);

enum { N_VALUE3 = 10, N_VALUE2 = 4, N_KERNELS = 7 };

typedef struct {
  empirfunc_fn* empirfunc;
  empircop_fn* empircop;
  interpcopR_fn* interpcopR;
  rank_fn* rho_EC;
  rank_fn* tau_EC;
  jointDensity_fn* jointDensity;
  get2peaks_fn* get2peaks;
  inverseDerivPhiBB_fn* inverseDerivPhiBB;
  getRandomW_B6_fn* getRandomW_B6;
  kreg_fn* kreg;
  value3_fn* value3[N_VALUE3]; /* PhiPrime and PhiPrimePrime of BB1, BB2, BB3, BB6, BB7 */
  value2_fn* value2[N_VALUE2]; /* the Gumbel pair, KCGumbel, PrimeKCGumbel */
  value1_fn* kernel[N_KERNELS];
  CondB6Prob_fn* CondB6Prob;
  set_handler_fn* set_handler;
} tarpo_routines;

#define TARPO_LOOKUP(type, name) ((type*)host_routine(name))

static inline void load_routines(tarpo_routines* r) {
  static const char* const value3_names[N_VALUE3] = {
      TARPO_SYM_PHI_PRIME_BB1,       TARPO_SYM_PHI_PRIME_PRIME_BB1, TARPO_SYM_PHI_PRIME_BB2,
      TARPO_SYM_PHI_PRIME_PRIME_BB2, TARPO_SYM_PHI_PRIME_BB3,       TARPO_SYM_PHI_PRIME_PRIME_BB3,
      TARPO_SYM_PHI_PRIME_BB6,       TARPO_SYM_PHI_PRIME_PRIME_BB6, TARPO_SYM_PHI_PRIME_BB7,
      TARPO_SYM_PHI_PRIME_PRIME_BB7};
  static const char* const value2_names[N_VALUE2] = {
      TARPO_SYM_PHI_PRIME_GUMBEL, TARPO_SYM_PHI_PRIME_PRIME_GUMBEL, TARPO_SYM_KC_GUMBEL,
      TARPO_SYM_PRIME_KC_GUMBEL};
  static const char* const kernel_names[N_KERNELS] = {
      TARPO_SYM_KERNEL1, TARPO_SYM_KERNEL2, TARPO_SYM_KERNEL3, TARPO_SYM_KERNEL4,
      TARPO_SYM_KERNEL5, TARPO_SYM_KERNEL6, TARPO_SYM_KERNEL7};
  int i;
  r->empirfunc = TARPO_LOOKUP(empirfunc_fn, "empirfunc");
  r->empircop = TARPO_LOOKUP(empircop_fn, TARPO_SYM_EMPIRCOP);
  r->interpcopR = TARPO_LOOKUP(interpcopR_fn, "interpcopR");
  r->rho_EC = TARPO_LOOKUP(rank_fn, "rho_EC");
  r->tau_EC = TARPO_LOOKUP(rank_fn, "tau_EC");
  r->jointDensity = TARPO_LOOKUP(jointDensity_fn, "jointDensity");
  r->get2peaks = TARPO_LOOKUP(get2peaks_fn, TARPO_SYM_GET2PEAKS);
  r->inverseDerivPhiBB = TARPO_LOOKUP(inverseDerivPhiBB_fn, "inverseDerivPhiBB");
  r->getRandomW_B6 = TARPO_LOOKUP(getRandomW_B6_fn, TARPO_SYM_GET_RANDOM_W_B6);
  r->kreg = TARPO_LOOKUP(kreg_fn, "kreg");
  for (i = 0; i < N_VALUE3; ++i) r->value3[i] = TARPO_LOOKUP(value3_fn, value3_names[i]);
  for (i = 0; i < N_VALUE2; ++i) r->value2[i] = TARPO_LOOKUP(value2_fn, value2_names[i]);
  for (i = 0; i < N_KERNELS; ++i) r->kernel[i] = TARPO_LOOKUP(value1_fn, kernel_names[i]);
  r->CondB6Prob = TARPO_LOOKUP(CondB6Prob_fn, TARPO_SYM_COND_B6_PROB);
  r->set_handler = TARPO_LOOKUP(set_handler_fn, "tarpo_set_error_handler");
}

#endif
