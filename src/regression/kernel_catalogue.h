// The seven kernels of kreg, inline so that the estimator's loops can use them
// without a call.  Every support test is an ordered comparison, so a NaN
// argument fails it: kernels 1 to 6 give 0 for NaN, the Gaussian gives NaN.
// Values are computed before the support test so that a loop over lanes turns
// each kernel into a select, which the compiler can vectorise.
#ifndef TARPO_REGRESSION_KERNEL_CATALOGUE_H
#define TARPO_REGRESSION_KERNEL_CATALOGUE_H

#include <cmath>

namespace tarpo::regression {

// Kernels 1 to 3 take distance / bandwidth and vanish at 0 and from 1 on.
inline bool inside_open_unit(double x) { return x > 0.0 && x < 1.0; }

inline double box(double x) { return inside_open_unit(x) ? 0.5 : 0.0; }

// The factor is the decimal literal, a little below pi/2: the kernel stays
// positive (about 1.79e-9) just below x = 1.
inline double cosine(double x) { return inside_open_unit(x) ? std::cos(1.570796325 * x) : 0.0; }

inline double triangular(double x) {
  const double value = 1.0 - std::fabs(x);
  return inside_open_unit(x) ? value : 0.0;
}

// Kernels 4 to 7 take squared distance / bandwidth; 4 to 6 have no lower limit.
inline double epanechnikov(double x) {
  const double s = 1.0 - x;
  return x < 1.0 ? s : 0.0;
}

inline double biweight(double x) {
  const double s = 1.0 - x;
  return x < 1.0 ? s * s : 0.0;
}

inline double triweight(double x) {
  const double s = 1.0 - x;
  return x < 1.0 ? s * s * s : 0.0;
}

inline double gaussian(double x) { return std::exp(-0.5 * x); }

}  // namespace tarpo::regression

#endif  // TARPO_REGRESSION_KERNEL_CATALOGUE_H
