// The vector exponential, cosine and logarithm of every instruction set the
// processor runs, with each multiply-add policy, as a table of (function,
// input band, ulp bound) against long double expl, cosl and logl rounded to
// double.  Those are
// the correctly rounded values except in rare near-halfway cases, which the
// bound of 2 ulp leaves room for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "simd/array_math.h"
#include "simd/log_table.h"
#include "ulps.h"

namespace {

using tarpo::common::VectorTarget;
using tarpo::simd::ArrayFunction;
using tarpo::simd::ArrayMath;
using tarpo::simd::PartsFunction;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPio2Below = 0x1.921fb54442d18p0;  // the double just below pi/2

enum class Function { kExp, kCos, kLog };

struct Variant {
  const char* name;
  VectorTarget target;
  const ArrayMath* math;
  bool fused;
};

ArrayFunction function_of(const Variant& v, Function f) {
  if (f == Function::kExp) return v.fused ? v.math->exp_fused : v.math->exp_plain;
  if (f == Function::kLog) return v.fused ? v.math->log_fused : v.math->log_plain;
  return v.fused ? v.math->cos_fused : v.math->cos_plain;
}

const Variant kVariants[] = {
    {"baseline_plain", VectorTarget::kBaseline, &tarpo::simd::baseline::kArrayMath, false},
#if defined(__x86_64__)
    {"avx2_plain", VectorTarget::kAvx2, &tarpo::simd::avx2::kArrayMath, false},
    {"avx2_fused", VectorTarget::kAvx2, &tarpo::simd::avx2::kArrayMath, true},
    {"avx512_plain", VectorTarget::kAvx512, &tarpo::simd::avx512::kArrayMath, false},
    {"avx512_fused", VectorTarget::kAvx512, &tarpo::simd::avx512::kArrayMath, true},
#endif
};

// Arguments of one band: random in [low, high), or every double within
// `neighbours` steps of each listed edge, or a grid of kernel 2's products.
struct Band {
  const char* name;
  Function function;
  std::vector<double> (*arguments)();
  int ulp_bound;
};

std::vector<double> uniform(double low, double high, int count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> band(low, high);
  std::vector<double> x(static_cast<std::size_t>(count));
  for (double& v : x) v = band(random);
  return x;
}

std::vector<double> around(std::vector<double> edges, int neighbours, double low, double high) {
  std::vector<double> x;
  for (double edge : edges) {
    double below = edge;
    double above = edge;
    x.push_back(edge);
    for (int i = 0; i < neighbours; ++i) {
      if (below > low) x.push_back(below = std::nextafter(below, low));
      if (above < high) x.push_back(above = std::nextafter(above, high));
    }
  }
  return x;
}

const Band kBands[] = {
    {"exp over its whole range", Function::kExp, [] { return uniform(-750.0, 712.0, 1 << 20, 5); },
     2},
    {"exp near zero", Function::kExp, [] { return uniform(-2.0, 2.0, 1 << 20, 6); }, 2},
    {"exp with subnormal results", Function::kExp,
     [] { return uniform(-745.2, -708.4, 1 << 18, 7); }, 2},
    {"exp near overflow", Function::kExp, [] { return uniform(700.0, 709.78, 1 << 18, 8); }, 2},
    // Where the result turns subnormal or infinite, and where the scaling
    // changes from one factor of 2^n to two (|x| = 707).
    {"exp around its cut-offs", Function::kExp,
     [] {
       return around({-746.0, -745.13, -708.39, -707.0, 0.0, 707.0, 709.78, 710.0}, 2000, -800.0,
                     800.0);
     },
     2},
    {"cos over the quarter circle", Function::kCos,
     [] { return uniform(0.0, kPio2Below, 1 << 20, 9); }, 2},
    // The products 1.570796325 * x that kernel 2 forms for x in (0, 1).
    {"cos on kernel 2's arguments", Function::kCos,
     [] {
       constexpr int kGrid = 1 << 21;
       std::vector<double> y;
       for (int i = 1; i < kGrid; ++i) y.push_back(1.570796325 * (static_cast<double>(i) / kGrid));
       return y;
     },
     2},
    // Where the series switch (pi/4), kernel 2's edge and the end of the range.
    {"cos around its edges", Function::kCos,
     [] {
       std::vector<double> y =
           around({0.0, 0x1.921fb54442d18p-1, 1.570796325 * std::nextafter(1.0, 0.0), 1.570796325,
                   kPio2Below},
                  5000, 0.0, kPio2Below);
       y.push_back(std::numeric_limits<double>::denorm_min());
       return y;
     },
     2},
    {"log over the whole positive range", Function::kLog,
     [] {
       std::vector<double> x = uniform(-1074.0, 1023.99, 1 << 20, 10);
       for (double& e : x) e = std::exp2(e);
       return x;
     },
     1},
    {"log near 1", Function::kLog, [] { return uniform(0.5, 2.0, 1 << 20, 11); }, 1},
    // 1, where the result goes to 0 relative to nothing, and the reduction's
    // switch at sqrt(1/2) in each binade.
    {"log around its edges", Function::kLog,
     [] {
       return around({1.0, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp0, 0x1.6a09e667f3bcdp-500,
                      0x1p-1022, 0x1p-1000, std::numeric_limits<double>::max()},
                     2000, 0.0, kInf);
     },
     1},
};

double reference(Function f, double x) {
  const long double wide = x;
  if (f == Function::kLog) return static_cast<double>(std::log(wide));
  return static_cast<double>(f == Function::kExp ? std::exp(wide) : std::cos(wide));
}

class VectorMath : public testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (!tarpo::common::processor_runs(GetParam().target)) {
      GTEST_SKIP() << "this processor does not run " << GetParam().name;
    }
  }
};

TEST_P(VectorMath, WithinTheUlpBoundOfEachBand) {
  for (const Band& band : kBands) {
    SCOPED_TRACE(band.name);
    const std::vector<double> x = band.arguments();
    std::vector<double> y(x.size());
    function_of(GetParam(), band.function)(x.data(), y.data(), x.size());
    std::int64_t worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double expected = reference(band.function, x[i]);
      if (std::isinf(expected)) {
        ASSERT_GT(y[i], 1.7e308) << x[i];  // at the overflow edge either is within the bound
        continue;
      }
      const std::int64_t ulps = ulps_between(y[i], expected);
      worst = ulps > worst ? ulps : worst;
      ASSERT_LE(ulps, band.ulp_bound)
          << "f(" << x[i] << ") = " << y[i] << ", expected " << expected;
    }
    RecordProperty(std::string("worst_ulps ") + band.name, static_cast<int>(worst));
  }
}

// Exact results: the ends of the range, signed zeros, infinities and NaN, at
// every position in a vector and in a partial last vector.
TEST_P(VectorMath, ExpSpecialArguments) {
  const double x[] = {0.0, -0.0, -kInf, kInf, kNaN, -746.0, -1e300, 1e300, 710.0, -800.0};
  const double expected[] = {1.0, 1.0, 0.0, kInf, kNaN, 0.0, 0.0, kInf, kInf, 0.0};
  constexpr std::size_t kCount = sizeof x / sizeof x[0];
  std::vector<double> y(kCount);
  function_of(GetParam(), Function::kExp)(x, y.data(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(testing::Message() << "exp(" << x[i] << ") = " << y[i]);
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(y[i]));
    } else {
      EXPECT_EQ(y[i], expected[i]);
    }
  }
}

TEST_P(VectorMath, LogSpecialArguments) {
  const double x[] = {1.0, 0.0, -0.0, kInf, -1.0, -kInf, kNaN, 4.9e-324, 2.0};
  const double expected[] = {
      0.0, -kInf, -kInf, kInf, kNaN, kNaN, kNaN, -744.44007192138126, 0.69314718055994531};
  constexpr std::size_t kCount = sizeof x / sizeof x[0];
  std::vector<double> y(kCount);
  function_of(GetParam(), Function::kLog)(x, y.data(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(testing::Message() << "log(" << x[i] << ") = " << y[i]);
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(y[i]));
    } else {
      EXPECT_EQ(y[i], expected[i]);
    }
  }
}

// The two-part logarithms of the samplers' lanes against long double logl
// (within 2^-63 of ln x): within log.h's bounds, 2^-56 of ln x plus 2^-100
// for the series form and 2^-58 for the table's (measured 2^-56.5 and
// 2^-59.2), over the normal range, near 1, and around the edges of each
// form's reduction: the table's 32 intervals (log_table.h, where a wrong
// entry would show) and the series form's sqrt(1/2).
TEST_P(VectorMath, TwoPartLogarithmsWithinTheirBounds) {
  struct Form {
    const char* name;
    PartsFunction function;
    long double bound;  // relative to |ln x|
  };
  const Variant& variant = GetParam();
  std::vector<Form> forms = {
      {"series", variant.fused ? variant.math->log_parts_fused : variant.math->log_parts_plain,
       0x1p-56L}};
  if (variant.fused && variant.math->log_parts_table != nullptr) {
    forms.push_back({"table", variant.math->log_parts_table, 0x1p-58L});
  }
  std::vector<double> x = uniform(-1022.0, 1023.99, 1 << 18, 12);
  for (double& e : x) e = std::exp2(e);
  const std::vector<double> near_one = uniform(0.5, 2.0, 1 << 18, 13);
  x.insert(x.end(), near_one.begin(), near_one.end());
  std::vector<double> edges = {1.0, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp0, 0x1p-1022};
  for (std::uint64_t i = 0; i <= 32; ++i) {
    double edge = 0;
    const std::uint64_t bits = tarpo::simd::kLogTableBase + (i << 47);
    std::memcpy(&edge, &bits, sizeof edge);
    edges.insert(edges.end(), {edge, std::ldexp(edge, -600), std::ldexp(edge, 300)});
  }
  const std::vector<double> around_edges = around(edges, 500, 0x1p-1022, 1e308);
  x.insert(x.end(), around_edges.begin(), around_edges.end());
  std::vector<double> hi(x.size()), lo(x.size());
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    form.function(x.data(), hi.data(), lo.data(), x.size());
    long double worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const long double expected = std::log(static_cast<long double>(x[i]));
      const long double error = std::fabs((hi[i] - expected) + lo[i]);
      const long double bound = form.bound * std::fabs(expected) + 0x1p-100L;
      worst = std::max(worst, error / bound);
      ASSERT_LE(error, bound) << "ln " << x[i] << " = " << hi[i] << " + " << lo[i];
    }
    RecordProperty(std::string("worst_of_bound_") + form.name,
                   std::to_string(static_cast<double>(worst)));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, VectorMath, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& variant) {
                           return std::string(variant.param.name);
                         });

// The baseline has no fused policy; every x86-64 set beyond it has both.
TEST(VectorMathTables, FusedEntriesExactlyWhereThereIsFma) {
  EXPECT_EQ(tarpo::simd::baseline::kArrayMath.exp_fused, nullptr);
  EXPECT_EQ(tarpo::simd::baseline::kArrayMath.cos_fused, nullptr);
  EXPECT_EQ(tarpo::simd::baseline::kArrayMath.log_fused, nullptr);
#if defined(__x86_64__)
  EXPECT_EQ(tarpo::simd::baseline::kArrayMath.width, 2);
  EXPECT_EQ(tarpo::simd::avx2::kArrayMath.width, 4);
  EXPECT_EQ(tarpo::simd::avx512::kArrayMath.width, 8);
  for (const ArrayMath* math : {&tarpo::simd::avx2::kArrayMath, &tarpo::simd::avx512::kArrayMath}) {
    EXPECT_NE(math->exp_fused, nullptr);
    EXPECT_NE(math->cos_fused, nullptr);
    EXPECT_NE(math->log_fused, nullptr);
    EXPECT_NE(math->log_parts_fused, nullptr);
  }
  EXPECT_EQ(tarpo::simd::baseline::kArrayMath.log_parts_table, nullptr);
  EXPECT_EQ(tarpo::simd::avx2::kArrayMath.log_parts_table, nullptr);
  EXPECT_NE(tarpo::simd::avx512::kArrayMath.log_parts_table, nullptr);
#endif
}

}  // namespace
