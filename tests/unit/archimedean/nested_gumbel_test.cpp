// The conditional distribution of the nested Gumbel copula against its
// definition: the ratio of the mixed partial derivatives in (u, v) of C3 and
// C2, both taken numerically here, and its density against a difference in w.
#include <gtest/gtest.h>

#include <cmath>

#include "tarpo.h"

namespace {

long double c2(long double u, long double v, long double inner) {
  return std::exp(
      -std::pow(std::pow(-std::log(u), inner) + std::pow(-std::log(v), inner), 1 / inner));
}

long double c3(long double u, long double v, long double w, long double outer, long double inner) {
  const long double a = -std::log(c2(u, v, inner));
  return std::exp(-std::pow(std::pow(a, outer) + std::pow(-std::log(w), outer), 1 / outer));
}

// d2 f / du dv by the four-point central stencil.
template <class F>
long double mixed_partial(F f, long double u, long double v, long double h) {
  return (f(u + h, v + h) - f(u + h, v - h) - f(u - h, v + h) + f(u - h, v - h)) / (4 * h * h);
}

struct Point {
  double u, v, w, outer, inner;
};

// Parameters with inner >= outer >= 1 (a proper nesting), plus the
// independent case and one improper nesting, where the formula still is the
// ratio of the partials.
const Point kPoints[] = {
    {0.3, 0.6, 0.4, 1.5, 2.5}, {0.2, 0.9, 0.7, 2, 3},   {0.5, 0.5, 0.5, 1.2, 1.2},
    {0.7, 0.25, 0.15, 1, 4},   {0.4, 0.45, 0.85, 3, 3}, {0.6, 0.3, 0.5, 1, 1},
    {0.35, 0.55, 0.6, 2, 1.5},
};

// With h = 1e-4 and u, v >= 0.2 the stencil's truncation error is about
// (h / 0.2)^2 / 6 ~ 4e-8 of the partial; its rounding error is about
// eps_ld / h^2 ~ 1e-19 / 1e-8 = 1e-11.  The ratio of two partials doubles the
// relative error: 1e-6 leaves a margin above 10.
TEST(CondB6Prob, IsTheRatioOfTheMixedPartialsOfC3AndC2) {
  const long double h = 1e-4L;
  for (const Point& p : kPoints) {
    SCOPED_TRACE(testing::Message() << "u " << p.u << " v " << p.v << " w " << p.w << " outer "
                                    << p.outer << " inner " << p.inner);
    const long double joint = mixed_partial(
        [&](long double a, long double b) { return c3(a, b, p.w, p.outer, p.inner); }, p.u, p.v, h);
    const long double pair =
        mixed_partial([&](long double a, long double b) { return c2(a, b, p.inner); }, p.u, p.v, h);
    const double expected = static_cast<double>(joint / pair);
    double prob = NAN;
    double prob_deriv = NAN;
    CondB6Prob(p.u, p.v, p.w, p.outer, p.inner, &prob, &prob_deriv);
    EXPECT_NEAR(prob, expected, 1e-6 * std::fabs(expected));
  }
}

// Central difference in w with h = 1e-6: truncation (h / min(w, 1 - w))^2 / 6
// <= 2e-10 of the density for w in [0.15, 0.85], rounding 2e-16 / 1e-6 = 2e-10
// against a density of order one.  Tolerance 1e-7.
TEST(CondB6Prob, DerivativeIsTheSlopeInW) {
  const double h = 1e-6;
  for (const Point& p : kPoints) {
    SCOPED_TRACE(testing::Message() << "u " << p.u << " v " << p.v << " w " << p.w << " outer "
                                    << p.outer << " inner " << p.inner);
    double above = NAN, below = NAN, prob = NAN, prob_deriv = NAN, unused = NAN;
    CondB6Prob(p.u, p.v, p.w + h, p.outer, p.inner, &above, &unused);
    CondB6Prob(p.u, p.v, p.w - h, p.outer, p.inner, &below, &unused);
    CondB6Prob(p.u, p.v, p.w, p.outer, p.inner, &prob, &prob_deriv);
    const double slope = (above - below) / (2 * h);
    EXPECT_NEAR(prob_deriv, slope, 1e-7 * std::fmax(1.0, std::fabs(slope)));
  }
}

}  // namespace
