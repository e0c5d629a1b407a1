// The value routines against exact values, in ulp: each point of
// accuracy_reference.inc holds the inputs and the exact result as the sum
// hi + lo of two doubles, computed by mpmath (docs/accuracy/measure.py
// --reference) over each routine's parameter grid and argument bands.  The
// bounds are the ones the header states; the worst point of each routine and
// band must stay within its routine's bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tarpo.h"

namespace {

double invoke(double (*f)(double, double, double), double t, double delta, double theta) {
  return f(t, delta, theta);
}
double invoke(double (*f)(double, double), double t, double delta, double) { return f(t, delta); }

struct GeneratorPoint {
  const char* routine;
  const char* band;
  double (*f)(double t, double delta, double theta);
  double t, delta, theta;
  double hi, lo;
};

struct KernelPoint {
  const char* routine;
  const char* band;
  double (*f)(double x);
  double x;
  double hi, lo;
};

struct CondPoint {
  const char* band;
  double u, v, w, outer, inner;
  double prob_hi, prob_lo, deriv_hi, deriv_lo;
};

// The reference file lists points of the three kinds; each table below
// takes its own kind and lets the other two expand to nothing.
#define GENERATOR_POINT(name, band, t, delta, theta, hi, lo)           \
  {#name, band, [](double a, double b, double c) { return invoke(name, a, b, c); }, t, delta, theta, \
   hi,    lo},
#define KERNEL_POINT(name, band, x, hi, lo) {#name, band, name, x, hi, lo},
#define COND_B6_POINT(band, u, v, w, outer, inner, prob_hi, prob_lo, deriv_hi, deriv_lo) \
  {band, u, v, w, outer, inner, prob_hi, prob_lo, deriv_hi, deriv_lo},

const GeneratorPoint kGeneratorPoints[] = {
#define GENERATOR GENERATOR_POINT
#define KERNEL(...)
#define COND_B6(...)
#include "accuracy_reference.inc"
#undef GENERATOR
#undef KERNEL
#undef COND_B6
};

const KernelPoint kKernelPoints[] = {
#define GENERATOR(...)
#define KERNEL KERNEL_POINT
#define COND_B6(...)
#include "accuracy_reference.inc"
#undef GENERATOR
#undef KERNEL
#undef COND_B6
};

const CondPoint kCondPoints[] = {
#define GENERATOR(...)
#define KERNEL(...)
#define COND_B6 COND_B6_POINT
#include "accuracy_reference.inc"
#undef GENERATOR
#undef KERNEL
#undef COND_B6
};

// ulp bounds: the header's for the generator functions and CondB6Prob
// (docs/accuracy.md measures at most 1.5 ulp), and for the kernels those of
// their forms, kernel2 against the cosine of the product it forms.
const std::map<std::string, double> kBounds = {
    {"PhiPrimeBB1", 2},     {"PhiPrimePrimeBB1", 2},
    {"PhiPrimeBB2", 2},     {"PhiPrimePrimeBB2", 2},
    {"PhiPrimeBB3", 2},     {"PhiPrimePrimeBB3", 2},
    {"PhiPrimeBB6", 2},     {"PhiPrimePrimeBB6", 2},
    {"PhiPrimeBB7", 2},     {"PhiPrimePrimeBB7", 2},
    {"PhiPrimeGumbel", 2},  {"PhiPrimePrimeGumbel", 2},
    {"KCGumbel", 2},        {"PrimeKCGumbel", 2},
    {"CondB6Prob prob", 2}, {"CondB6Prob probDeriv", 2},
    {"kernel1", 0},         {"kernel2", 1},
    {"kernel3", 0},         {"kernel4", 0},
    {"kernel5", 1},         {"kernel6", 2},
    {"kernel7", 1},
};

// |got - (hi + lo)| in ulp of hi; infinite for a non-finite result.
double ulp_error(double got, double hi, double lo) {
  if (!std::isfinite(got)) return INFINITY;
  const double ulp = std::ldexp(1.0, std::ilogb(hi) - 52);
  return static_cast<double>(std::fabs((static_cast<long double>(got) - hi) - lo) / ulp);
}

// The worst point of each routine and band.
class Worst {
 public:
  void add(const std::string& routine, const std::string& band, double error,
           const std::string& input) {
    Entry& e = entries_[{routine, band}];
    ++e.points;
    if (error >= e.error) e = {error, input, e.points};
  }

  void check() const {
    for (const auto& [key, e] : entries_) {
      const double bound = kBounds.at(key.first);
      EXPECT_LE(e.error, bound) << key.first << ", " << key.second << ": " << e.error << " ulp at "
                                << e.input << " (" << e.points << " points)";
    }
  }

 private:
  struct Entry {
    double error = 0;
    std::string input;
    int points = 0;
  };
  std::map<std::pair<std::string, std::string>, Entry> entries_;
};

std::string inputs(std::initializer_list<double> values) {
  std::string text;
  char buffer[32];
  for (double v : values) {
    std::snprintf(buffer, sizeof buffer, "%s%.17g", text.empty() ? "" : ", ", v);
    text += buffer;
  }
  return text;
}

TEST(Accuracy, GeneratorDerivativesWithinTheirBounds) {
  Worst worst;
  for (const GeneratorPoint& p : kGeneratorPoints) {
    worst.add(p.routine, p.band, ulp_error(p.f(p.t, p.delta, p.theta), p.hi, p.lo),
              inputs({p.t, p.delta, p.theta}));
  }
  worst.check();
}

TEST(Accuracy, KernelsWithinTheirBounds) {
  Worst worst;
  for (const KernelPoint& p : kKernelPoints) {
    worst.add(p.routine, p.band, ulp_error(p.f(p.x), p.hi, p.lo), inputs({p.x}));
  }
  worst.check();
}

TEST(Accuracy, CondB6ProbWithinItsBound) {
  Worst worst;
  for (const CondPoint& p : kCondPoints) {
    double prob = NAN;
    double deriv = NAN;
    CondB6Prob(p.u, p.v, p.w, p.outer, p.inner, &prob, &deriv);
    const std::string at = inputs({p.u, p.v, p.w, p.outer, p.inner});
    worst.add("CondB6Prob prob", p.band, ulp_error(prob, p.prob_hi, p.prob_lo), at);
    worst.add("CondB6Prob probDeriv", p.band, ulp_error(deriv, p.deriv_hi, p.deriv_lo), at);
  }
  worst.check();
}

// The table test is only as good as its coverage: every bounded routine has
// points in the reference file.
TEST(Accuracy, EveryRoutineHasReferencePoints) {
  std::map<std::string, int> seen;
  for (const GeneratorPoint& p : kGeneratorPoints) ++seen[p.routine];
  for (const KernelPoint& p : kKernelPoints) ++seen[p.routine];
  seen["CondB6Prob prob"] = seen["CondB6Prob probDeriv"] = static_cast<int>(std::size(kCondPoints));
  for (const auto& [routine, bound] : kBounds) EXPECT_GT(seen[routine], 0) << routine;
}

}  // namespace
