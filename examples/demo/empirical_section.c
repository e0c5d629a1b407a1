#include "demo.h"

void demo_empirical_copula(void* library, const demo_sample* sample) {
  (void)library;
  (void)sample;
}
