#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "simd/lanes.h"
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

TEST(Kernels, CosineStaysPositiveUpToItsEdge) {
  const double edge = kernel2(std::nextafter(1.0, 0.0));
  EXPECT_GT(edge, 1.7e-9);
  EXPECT_LT(edge, 1.9e-9);
}

// Distance in units in the last place between two finite doubles of one sign.
std::int64_t ulps_between(double a, double b) {
  std::int64_t ia;
  std::int64_t ib;
  std::memcpy(&ia, &a, sizeof ia);
  std::memcpy(&ib, &b, sizeof ib);
  return ia > ib ? ia - ib : ib - ia;
}

// exp of kLanes arguments by one of the vectorised exponentials.
using LaneExp = void (*)(const double*, double*);

void exp_plain(const double* x, double* result) {
  for (int v = 0; v < tarpo::regression::kVectors; ++v) {
    tarpo::regression::Lanes lanes;
    std::memcpy(&lanes, x + v * tarpo::regression::kWidth, sizeof lanes);
    lanes = tarpo::regression::exp_approx(lanes);
    std::memcpy(result + v * tarpo::regression::kWidth, &lanes, sizeof lanes);
  }
}

class VectorExp : public testing::TestWithParam<LaneExp> {};

// The vectorised exponentials against long double expl rounded to double,
// which is the correctly rounded value except in rare near-halfway cases.
TEST_P(VectorExp, WithinTwoUlpOverTheWholeRange) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> wide(-750.0, 712.0);
  std::uniform_real_distribution<double> narrow(-2.0, 2.0);
  std::int64_t worst = 0;
  constexpr int kLanes = tarpo::regression::kLanes;
  for (int trial = 0; trial < 200000; ++trial) {
    double x[kLanes];
    double y[kLanes];
    for (double& v : x) v = trial % 2 == 0 ? wide(random) : narrow(random);
    GetParam()(x, y);
    for (int l = 0; l < kLanes; ++l) {
      const auto expected = static_cast<double>(std::exp(static_cast<long double>(x[l])));
      if (std::isinf(expected)) {
        ASSERT_GT(y[l], 1.7e308) << x[l];  // at the overflow edge either is within the bound
        continue;
      }
      const std::int64_t ulps = ulps_between(y[l], expected);
      worst = ulps > worst ? ulps : worst;
      ASSERT_LE(ulps, 2) << "exp(" << x[l] << ") = " << y[l] << ", expected " << expected;
    }
  }
  RecordProperty("worst_ulps", static_cast<int>(worst));
}

TEST_P(VectorExp, SpecialArguments) {
  constexpr int kLanes = tarpo::regression::kLanes;
  const double x[] = {0.0, -0.0, -kInf, kInf, kNaN, -746.0, -745.0, 709.0, 710.0, -1e300, 1e300};
  const double expected[] = {1.0,  1.0, 0.0, kInf, kNaN, 0.0, std::exp(-745.0), std::exp(709.0),
                             kInf, 0.0, kInf};
  constexpr int kCount = sizeof x / sizeof x[0];
  for (int first = 0; first < kCount; first += kLanes) {
    double block[kLanes] = {};
    double y[kLanes];
    for (int l = 0; l < kLanes && first + l < kCount; ++l) block[l] = x[first + l];
    GetParam()(block, y);
    for (int l = 0; l < kLanes && first + l < kCount; ++l) {
      const double want = expected[first + l];
      SCOPED_TRACE(testing::Message() << "exp(" << x[first + l] << ")");
      if (std::isnan(want) || std::isinf(want) || want == 0.0) {
        EXPECT_TRUE(same(y[l], want)) << y[l];
      } else {
        EXPECT_LE(ulps_between(y[l], want), 2) << y[l];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plain, VectorExp, testing::Values(&exp_plain));
#if defined(TARPO_FUSED_GAUSSIAN)
INSTANTIATE_TEST_SUITE_P(Fused, VectorExp,
                         testing::ValuesIn(tarpo::regression::fused_multiply_add_available()
                                               ? std::vector<LaneExp>{&tarpo::regression::exp_fused}
                                               : std::vector<LaneExp>{}));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorExp);
#endif

}  // namespace

// The vectorised cosine against long double cosl rounded to double over
// [0, pi/2): a dense grid of the products 1.570796325 * x that kernel 2 forms,
// random arguments, and the doubles around pi/4 (where the series switch),
// just below 1.570796325 (x just below 1) and just below pi/2.  Each series
// adds under 1 ulp to a final rounding of half an ulp, so 2 ulp holds with
// margin; kreg's weights are allowed 4.
TEST(VectorCos, WithinTwoUlpOnTheQuarterCircle) {
  constexpr int kWidth = tarpo::regression::kWidth;
  const double pio2 = 0x1.921fb54442d18p0;  // the double just below pi/2
  std::vector<double> y;
  constexpr int kGrid = 1 << 21;
  for (int i = 1; i < kGrid; ++i) y.push_back(1.570796325 * (static_cast<double>(i) / kGrid));
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> quarter_circle(0.0, pio2);
  for (int i = 0; i < 1 << 20; ++i) y.push_back(quarter_circle(random));
  const double edges[] = {0.0, 0.78539816339744830962, 1.570796325 * std::nextafter(1.0, 0.0),
                          1.570796325, pio2};
  for (double edge : edges) {
    double below = edge;
    double above = edge;
    for (int i = 0; i < 5000; ++i) {
      if (below > 0.0) y.push_back(below = std::nextafter(below, 0.0));
      if (above < pio2) y.push_back(above = std::nextafter(above, 2.0));
    }
    y.push_back(edge);
  }
  y.push_back(std::numeric_limits<double>::denorm_min());
  while (y.size() % kWidth != 0) y.push_back(0.5);
  std::int64_t worst = 0;
  for (std::size_t first = 0; first < y.size(); first += kWidth) {
    tarpo::regression::Lanes lanes;
    std::memcpy(&lanes, &y[first], sizeof lanes);
    lanes = tarpo::regression::cos_approx(lanes);
    for (int l = 0; l < kWidth; ++l) {
      const double arg = y[first + static_cast<std::size_t>(l)];
      const auto expected = static_cast<double>(std::cos(static_cast<long double>(arg)));
      const std::int64_t ulps = ulps_between(lanes[l], expected);
      worst = ulps > worst ? ulps : worst;
      ASSERT_LE(ulps, 2) << "cos(" << arg << ") = " << lanes[l] << ", expected " << expected;
    }
  }
  RecordProperty("worst_ulps", static_cast<int>(worst));
}
