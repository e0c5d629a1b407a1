// The value routines (generator derivatives, the Gumbel Kendall function,
// CondB6Prob and the kernels) at any doubles: they return IEEE results with
// no undefined behaviour, and the kernels vanish outside their supports.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const double t = in.flag() ? in.any_double() : in.unit_double();
  const double a = in.any_double();
  const double b = in.any_double();
  volatile double sink = 0;
  sink = sink + PhiPrimeBB1(t, a, b) + PhiPrimePrimeBB1(t, a, b);
  sink = sink + PhiPrimeBB2(t, a, b) + PhiPrimePrimeBB2(t, a, b);
  sink = sink + PhiPrimeBB3(t, a, b) + PhiPrimePrimeBB3(t, a, b);
  sink = sink + PhiPrimeBB6(t, a, b) + PhiPrimePrimeBB6(t, a, b);
  sink = sink + PhiPrimeBB7(t, a, b) + PhiPrimePrimeBB7(t, a, b);
  sink = sink + PhiPrimeGumbel(t, a) + PhiPrimePrimeGumbel(t, a);
  sink = sink + KCGumbel(t, a) + PrimeKCGumbel(t, a);

  double prob = 0, deriv = 0;
  CondB6Prob(in.unit_double(), in.unit_double(), t, a, b, &prob, &deriv);
  sink = sink + prob + deriv;

  const double x = in.any_double();
  double (*const kernels[])(double) = {kernel1, kernel2, kernel3, kernel4,
                                       kernel5, kernel6, kernel7};
  for (int k = 0; k < 7; ++k) {
    const double weight = kernels[k](x);
    const bool inside = k < 3 ? (x > 0 && x < 1) : k < 6 ? x < 1 : true;
    if (!inside) fuzz::require(weight == 0.0, "a kernel is 0 outside its support");
    if (k < 6) fuzz::require(!std::isnan(weight), "kernels 1 to 6 are never NaN");
  }
  return 0;
}
