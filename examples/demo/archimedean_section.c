#include "demo.h"

void demo_archimedean(void* library, const demo_sample* sample) {
  (void)library;
  (void)sample;
}
