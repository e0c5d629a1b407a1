// The kernels under their typed symbols.
#include "kernel/kernel_catalogue.h"

#include "tarpo.h"

// Each function passes its argument straight through and returns the result unaltered, so edge
// cases and NaN are settled wholly by the tarpo::kernel function it calls.
double kernel1(double x) { return tarpo::kernel::box(x); }
double kernel2(double x) { return tarpo::kernel::cosine(x); }
double kernel3(double x) { return tarpo::kernel::triangular(x); }
double kernel4(double x) { return tarpo::kernel::epanechnikov(x); }
double kernel5(double x) { return tarpo::kernel::biweight(x); }
double kernel6(double x) { return tarpo::kernel::triweight(x); }
double kernel7(double x) { return tarpo::kernel::gaussian(x); }
