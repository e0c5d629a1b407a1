// The generator derivatives against finite differences of independent
// formulas: each first derivative against the generator written out here, and
// each second derivative against the exported first one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tarpo.h"

namespace {

using Generator = long double (*)(long double t, long double delta, long double theta);
using Derivative = double (*)(double t, double delta, double theta);

// The generators, in long double so that their differences lose little to rounding.
long double bb1(long double t, long double d, long double th) {
  return std::pow(std::pow(t, -th) - 1, d);
}
long double bb2(long double t, long double d, long double th) {
  return std::exp(d * (std::pow(t, -th) - 1)) - 1;
}
long double bb3(long double t, long double d, long double th) {
  return std::exp(d * std::pow(-std::log(t), th)) - 1;
}
long double bb6(long double t, long double d, long double th) {
  return std::pow(-std::log(1 - std::pow(1 - t, th)), d);
}
long double bb7(long double t, long double d, long double th) {
  return std::pow(1 - std::pow(1 - t, th), -d) - 1;
}
long double gumbel(long double t, long double d, long double) { return std::pow(-std::log(t), d); }

double gumbel_first(double t, double d, double) { return PhiPrimeGumbel(t, d); }
double gumbel_second(double t, double d, double) { return PhiPrimePrimeGumbel(t, d); }

struct Parameters {
  double delta;
  double theta;
};

struct Family {
  const char* name;
  Generator phi;
  Derivative first;
  Derivative second;
  std::vector<Parameters> parameters;  // all inside the family's copula range
};

const std::vector<Family>& families() {
  static const std::vector<Family> table = {
      {"BB1", bb1, PhiPrimeBB1, PhiPrimePrimeBB1, {{1, 0.5}, {1.5, 2}, {3, 0.7}}},
      {"BB2", bb2, PhiPrimeBB2, PhiPrimePrimeBB2, {{0.5, 0.5}, {1, 1.5}, {2, 0.3}}},
      {"BB3", bb3, PhiPrimeBB3, PhiPrimePrimeBB3, {{0.5, 1}, {1, 1.5}, {2, 3}}},
      {"BB6", bb6, PhiPrimeBB6, PhiPrimePrimeBB6, {{1, 1}, {1.5, 2}, {2.5, 1.3}}},
      {"BB7", bb7, PhiPrimeBB7, PhiPrimePrimeBB7, {{0.5, 1}, {1, 2}, {2, 1.5}}},
      {"Gumbel", gumbel, gumbel_first, gumbel_second, {{1, 0}, {1.7, 0}, {3, 0}}},
  };
  return table;
}

const double kGrid[] = {0.1, 0.2, 0.35, 0.5, 0.65, 0.8, 0.9};

// Central differences with step h have truncation error about
// (h r)^2 / 6 of the derivative, where r is the local rate of change of the
// function's logarithm, and rounding error about eps |f| / h.  The steepest
// case of the table, BB2 with delta 1, theta 1.5 at t = 0.1, has
// r ~ delta theta t^(-1 - theta) ~ 500, so h = 1e-6 leaves a truncation error
// near 4e-8 and a rounding error below 2e-16 / 1e-6 |f / f'| ~ 1e-11 (double)
// or 1e-13 (long double generators).  A relative tolerance of 1e-6 keeps a
// margin of 25; a wrong factor, sign or exponent is off by far more.
constexpr double kStep = 1e-6;
constexpr double kRelativeTolerance = 1e-6;

double central_difference(Generator phi, double t, double delta, double theta) {
  const long double h = kStep;
  return static_cast<double>((phi(t + h, delta, theta) - phi(t - h, delta, theta)) / (2 * h));
}

double central_difference(Derivative f, double t, double delta, double theta) {
  return (f(t + kStep, delta, theta) - f(t - kStep, delta, theta)) / (2 * kStep);
}

TEST(GeneratorDerivatives, FirstIsTheSlopeOfTheGenerator) {
  for (const Family& family : families()) {
    for (const Parameters& p : family.parameters) {
      for (double t : kGrid) {
        SCOPED_TRACE(testing::Message()
                     << family.name << " delta " << p.delta << " theta " << p.theta << " t " << t);
        const double expected = central_difference(family.phi, t, p.delta, p.theta);
        const double actual = family.first(t, p.delta, p.theta);
        EXPECT_LT(actual, 0);  // every generator decreases
        EXPECT_NEAR(actual, expected, kRelativeTolerance * std::fabs(expected));
      }
    }
  }
}

TEST(GeneratorDerivatives, SecondIsTheSlopeOfTheFirst) {
  for (const Family& family : families()) {
    for (const Parameters& p : family.parameters) {
      for (double t : kGrid) {
        SCOPED_TRACE(testing::Message()
                     << family.name << " delta " << p.delta << " theta " << p.theta << " t " << t);
        const double expected = central_difference(family.first, t, p.delta, p.theta);
        const double actual = family.second(t, p.delta, p.theta);
        EXPECT_GT(actual, 0);  // and is convex
        EXPECT_NEAR(actual, expected, kRelativeTolerance * std::fabs(expected));
      }
    }
  }
}

// K(t) = t - phi(t) / phi'(t) with the Gumbel generator's slope taken
// numerically, and K' against a difference of K.  K' > 0 on (0, 1) for
// delta >= 1, so the relative tolerance is meaningful.
TEST(GumbelKendallFunction, AgreesWithItsDefinitionAndSlope) {
  for (double delta : {1.0, 1.7, 3.0}) {
    for (double t : kGrid) {
      SCOPED_TRACE(testing::Message() << "delta " << delta << " t " << t);
      const double slope = central_difference(gumbel, t, delta, 0);
      const double k = t - static_cast<double>(gumbel(t, delta, 0)) / slope;
      EXPECT_NEAR(KCGumbel(t, delta), k, kRelativeTolerance * std::fabs(k));
      const double k_slope =
          (KCGumbel(t + kStep, delta) - KCGumbel(t - kStep, delta)) / (2 * kStep);
      EXPECT_NEAR(PrimeKCGumbel(t, delta), k_slope, kRelativeTolerance * std::fabs(k_slope));
    }
  }
}

}  // namespace
