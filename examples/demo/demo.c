/* tarpo_demo LIBRARY: loads libTarpo by path and runs each subsystem on the
 * embedded sample, printing what the library computed. */
#include "demo.h"

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

double demo_uniform(unsigned long long* state) {
  /* 64-bit linear congruential generator (Knuth's MMIX constants). */
  *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
  return ((double)(*state >> 11) + 0.5) / 9007199254740992.0;
}

void demo_make_sample(demo_sample* sample) {
  const double pi = 3.14159265358979323846;
  unsigned long long state = 20261221ULL;
  for (int i = 0; i < DEMO_PAIRS; ++i) {
    const double radius = sqrt(-2.0 * log(demo_uniform(&state)));
    const double angle = 2.0 * pi * demo_uniform(&state);
    const double z1 = radius * cos(angle);
    const double z2 = radius * sin(angle);
    sample->x[i] = z1;
    sample->y[i] = DEMO_CORRELATION * z1 + sqrt(1.0 - DEMO_CORRELATION * DEMO_CORRELATION) * z2;
  }
}

demo_function demo_symbol(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  demo_function routine;
  if (symbol == NULL) {
    fprintf(stderr, "tarpo_demo: symbol %s not found: %s\n", name, dlerror());
    exit(1);
  }
  /* ISO C converts an object pointer to a function pointer only through its bytes. */
  memcpy(&routine, &symbol, sizeof routine);
  return routine;
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "libTarpo.so";
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "tarpo_demo: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  static demo_sample sample;
  demo_make_sample(&sample);
  printf("Tarpo demo: %d pairs of a bivariate normal sample with correlation %.2f\n\n", DEMO_PAIRS,
         DEMO_CORRELATION);
  demo_rank_correlations(library, &sample);
  demo_archimedean(library, &sample);
  demo_kernel_regression(library, &sample);
  demo_empirical_copula(library, &sample);
  fflush(stdout);
  dlclose(library);
  return 0;
}
