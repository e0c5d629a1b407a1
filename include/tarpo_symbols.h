/* Generated from symbols/exports.tsv and include/tarpo.h by symbols/generate.cmake; do not edit. */
/* Symbol names of the typed routines, for dlsym(); each follows its routine's
 * name and function type. */
#ifndef TARPO_SYMBOLS_H
#define TARPO_SYMBOLS_H

/* empircop: tarpo_empircop_fn */
#define TARPO_SYM_EMPIRCOP "_Z8empircopPiS_S_"
/* get2peaks: tarpo_get2peaks_fn */
#define TARPO_SYM_GET2PEAKS "_Z9get2peaksPdS_S_S_PiS_S0_S0_"
/* PhiPrimeBB1: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_BB1 "_Z11PhiPrimeBB1ddd"
/* PhiPrimePrimeBB1: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_PRIME_BB1 "_Z16PhiPrimePrimeBB1ddd"
/* PhiPrimeBB2: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_BB2 "_Z11PhiPrimeBB2ddd"
/* PhiPrimePrimeBB2: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_PRIME_BB2 "_Z16PhiPrimePrimeBB2ddd"
/* PhiPrimeBB3: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_BB3 "_Z11PhiPrimeBB3ddd"
/* PhiPrimePrimeBB3: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_PRIME_BB3 "_Z16PhiPrimePrimeBB3ddd"
/* PhiPrimeBB6: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_BB6 "_Z11PhiPrimeBB6ddd"
/* PhiPrimePrimeBB6: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_PRIME_BB6 "_Z16PhiPrimePrimeBB6ddd"
/* PhiPrimeBB7: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_BB7 "_Z11PhiPrimeBB7ddd"
/* PhiPrimePrimeBB7: tarpo_generator_fn */
#define TARPO_SYM_PHI_PRIME_PRIME_BB7 "_Z16PhiPrimePrimeBB7ddd"
/* PhiPrimeGumbel: tarpo_gumbel_fn */
#define TARPO_SYM_PHI_PRIME_GUMBEL "_Z14PhiPrimeGumbeldd"
/* PhiPrimePrimeGumbel: tarpo_gumbel_fn */
#define TARPO_SYM_PHI_PRIME_PRIME_GUMBEL "_Z19PhiPrimePrimeGumbeldd"
/* KCGumbel: tarpo_gumbel_fn */
#define TARPO_SYM_KC_GUMBEL "_Z8KCGumbeldd"
/* PrimeKCGumbel: tarpo_gumbel_fn */
#define TARPO_SYM_PRIME_KC_GUMBEL "_Z13PrimeKCGumbeldd"
/* CondB6Prob: tarpo_CondB6Prob_fn */
#define TARPO_SYM_COND_B6_PROB "_Z10CondB6ProbdddddPdS_"
/* getRandomW_B6: tarpo_getRandomW_B6_fn */
#define TARPO_SYM_GET_RANDOM_W_B6 "_Z13getRandomW_B6PdPiS_S_S_S_S_S_S_S0_S0_"
/* kernel1: tarpo_kernel_fn */
#define TARPO_SYM_KERNEL1 "_Z7kernel1d"
/* kernel2: tarpo_kernel_fn */
#define TARPO_SYM_KERNEL2 "_Z7kernel2d"
/* kernel3: tarpo_kernel_fn */
#define TARPO_SYM_KERNEL3 "_Z7kernel3d"
/* kernel4: tarpo_kernel_fn */
#define TARPO_SYM_KERNEL4 "_Z7kernel4d"
/* kernel5: tarpo_kernel_fn */
#define TARPO_SYM_KERNEL5 "_Z7kernel5d"
/* kernel6: tarpo_kernel_fn */
#define TARPO_SYM_KERNEL6 "_Z7kernel6d"
/* kernel7: tarpo_kernel_fn */
#define TARPO_SYM_KERNEL7 "_Z7kernel7d"

/* The rest of the table, looked up by its plain name or not for hosts:
 *   main (other)
 *   tarpo_set_error_handler (plain)
 *   tarpo_set_console_handler (plain)
 *   _Z5errorPc: error (error-path)
 *   _ZN11Array_errorD1Ev: Array_error::~Array_error (error-path)
 *   _ZN11Array_errorD2Ev: Array_error::~Array_error (error-path)
 *   _ZTI11Array_error: typeinfo for Array_error (error-path)
 *   _ZTS11Array_error: typeinfo name for Array_error (error-path)
 *   empirfunc (plain)
 *   interpcopR (plain)
 *   rho_EC (plain)
 *   tau_EC (plain)
 *   jointDensity (plain)
 *   inverseDerivPhiBB (plain)
 *   kreg (plain)
 *   tarpo_status_name (plain)
 *   tarpo_correlation (plain)
 *   tarpo_correlation_matrix (plain)
 *   tarpo_nested_gumbel_draws (plain)
 *   tarpo_generator_values (plain)
 *   tarpo_kernel_values (plain)
 *   tarpo_cond_b6_prob_values (plain)
 *   tarpo_pseudo_observations (plain)
 *   tarpo_empirical_copula (plain)
 *   tarpo_empirical_copula_at_sample (plain)
 *   tarpo_kernel_regression (plain)
 *   tarpo_kernel_regression_sums (plain)
 *   tarpo_kernel_regression_cv (plain)
 *   tarpo_kernel_regression_bandwidths (plain)
 */

#endif /* TARPO_SYMBOLS_H */
