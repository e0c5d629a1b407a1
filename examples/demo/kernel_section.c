#include "demo.h"

void demo_kernel_regression(void* library, const demo_sample* sample) {
  (void)library;
  (void)sample;
}
