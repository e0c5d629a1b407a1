/* The demo host: one section per subsystem, all on one embedded sample. */
#ifndef TARPO_DEMO_H
#define TARPO_DEMO_H

#define DEMO_PAIRS 1000

/* The embedded sample: DEMO_PAIRS pairs of a bivariate normal with correlation
 * DEMO_CORRELATION, made by a fixed generator so every run sees the same data. */
#define DEMO_CORRELATION 0.7
typedef struct {
  double x[DEMO_PAIRS];
  double y[DEMO_PAIRS];
} demo_sample;

void demo_make_sample(demo_sample* sample);
/* The next number of the demo's fixed generator, uniform on (0, 1). */
double demo_uniform(unsigned long long* state);

/* Looks a routine up in the library; exits with a message when it is missing.
 * Cast the result to the routine's own function type. */
typedef void (*demo_function)(void);
demo_function demo_symbol(void* library, const char* name);

void demo_rank_correlations(void* library, const demo_sample* sample);
void demo_archimedean(void* library, const demo_sample* sample);
void demo_kernel_regression(void* library, const demo_sample* sample);
void demo_empirical_copula(void* library, const demo_sample* sample);

#endif
