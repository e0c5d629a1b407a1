#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kernel_edges.h"
#include "tarpo.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

struct KernelCase {
  double x;
  double expected[7];
};

TEST(Kernels, ValuesSupportsAndNaN) {
  const double below_one = std::nextafter(1.0, 0.0);
  const double s = 1.5;  // 1 - (-0.5)
  const KernelCase cases[] = {
      {0.0, {0, 0, 0, 1, 1, 1, 1}},
      {-0.0, {0, 0, 0, 1, 1, 1, 1}},
      {0.5, {0.5, std::cos(0.7853981625), 0.5, 0.5, 0.25, 0.125, std::exp(-0.25)}},
      {1.0, {0, 0, 0, 0, 0, 0, std::exp(-0.5)}},
      {-0.5, {0, 0, 0, s, s * s, s * s * s, std::exp(0.25)}},
      {2.0, {0, 0, 0, 0, 0, 0, std::exp(-1.0)}},
      {kInf, {0, 0, 0, 0, 0, 0, 0}},
      {-kInf, {0, 0, 0, kInf, kInf, kInf, kInf}},
      {kNaN, {0, 0, 0, 0, 0, 0, kNaN}},
      {below_one,
       {0.5, std::cos(1.570796325 * below_one), 1.0 - below_one, 1.0 - below_one,
        (1.0 - below_one) * (1.0 - below_one),
        (1.0 - below_one) * (1.0 - below_one) * (1.0 - below_one), std::exp(-0.5 * below_one)}},
  };
  double (*const kernels[])(double) = {kernel1, kernel2, kernel3, kernel4,
                                       kernel5, kernel6, kernel7};
  for (const KernelCase& c : cases) {
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(testing::Message() << "kernel" << k + 1 << "(" << c.x << ")");
      EXPECT_TRUE(same(kernels[k](c.x), c.expected[k])) << kernels[k](c.x);
    }
  }
}

// The kernels as they are written in closed form, with the C library's cos and
// exp: the catalogue must give these bits for every argument.
TEST(Kernels, EqualTheirClosedFormsBitForBit) {
  const auto inside = [](double x) { return x > 0.0 && x < 1.0; };
  const auto closed_form = [&](int k, double x) {
    const double s = 1.0 - x;
    switch (k) {
      case 1:
        return inside(x) ? 0.5 : 0.0;
      case 2:
        return inside(x) ? std::cos(1.570796325 * x) : 0.0;
      case 3:
        return inside(x) ? 1.0 - std::fabs(x) : 0.0;
      case 4:
        return x < 1.0 ? s : 0.0;
      case 5:
        return x < 1.0 ? s * s : 0.0;
      case 6:
        return x < 1.0 ? s * s * s : 0.0;
      default:
        return std::exp(-0.5 * x);
    }
  };
  double (*const kernels[])(double) = {kernel1, kernel2, kernel3, kernel4,
                                       kernel5, kernel6, kernel7};
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> wide(-3.0, 1600.0);
  std::uniform_real_distribution<double> unit(-0.1, 1.1);
  std::vector<double> x = kernel_edges();
  for (int i = 0; i < 100000; ++i) x.push_back(i % 2 == 0 ? unit(random) : wide(random));
  for (int k = 0; k < 7; ++k) {
    for (double v : x) {
      ASSERT_TRUE(same(kernels[k](v), closed_form(k + 1, v)))
          << "kernel" << k + 1 << "(" << v << ")";
    }
  }
}

TEST(Kernels, CosineStaysPositiveUpToItsEdge) {
  const double edge = kernel2(std::nextafter(1.0, 0.0));
  EXPECT_GT(edge, 1.7e-9);
  EXPECT_LT(edge, 1.9e-9);
}

}  // namespace
