// The kernels under their typed symbols.
#include "regression/kernel_catalogue.h"

#include "tarpo.h"

// Plain forwarding to the scalar forms, which share their templates with the sweeps' lanes.
double kernel1(double x) { return tarpo::regression::box(x); }
double kernel2(double x) { return tarpo::regression::cosine(x); }
double kernel3(double x) { return tarpo::regression::triangular(x); }
// Nothing is squared here: x = 0.25 gives 0.75, and 0 gives 1 where kernel3 gives 0.
double kernel4(double x) { return tarpo::regression::epanechnikov(x); }
double kernel5(double x) { return tarpo::regression::biweight(x); }
double kernel6(double x) { return tarpo::regression::triweight(x); }
double kernel7(double x) { return tarpo::regression::gaussian(x); }
