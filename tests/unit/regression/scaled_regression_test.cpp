// Kernel regression at scale through the workload API: against a direct
// long-double loop, leave-one-out against separate fits, partial sums against
// the estimate, every variant and thread count, stops and bad arguments.
#include "regression/scaled_regression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "common/cpu_features.h"
#include "tarpo.h"

namespace {

// Random and hand-made data go through the public C calls for estimates, partial sums,
// leave-one-out scores and bandwidth selection, and in two tests straight into the loops built for
// each instruction set. Expected values come from slow references in the same file: direct() sums
// in long double, and separate_fits() refits once for each left-out point. Test data is kept
// row-major, and estimate() transposes it when the call is column-major. NaN stands for an
// estimate no point gives weight to, so comparisons with a tolerance deal with NaN first. Many
// outputs start at -7 so that an element left unwritten shows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The Gaussian is the only kernel here without a cut-off, and it and the cosine are the only ones
// that need a transcendental function, so several tests treat these two apart.
constexpr int kKernels[] = {TARPO_KERNEL_BOX,        TARPO_KERNEL_COSINE,
                            TARPO_KERNEL_TRIANGULAR, TARPO_KERNEL_EPANECHNIKOV,
                            TARPO_KERNEL_BIWEIGHT,   TARPO_KERNEL_TRIWEIGHT,
                            TARPO_KERNEL_GAUSSIAN};

// Compares bytes, not values: two NaNs with the same bits are equal, while 0.0 and -0.0 differ.
// The size test comes first so that memcmp never reads past the shorter vector.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The kernels as the host manual writes them, in long double.
long double kernel_of(int kernel, long double r) {
  // Tested before the cut-off because the Gaussian keeps a positive weight beyond r = 1.
  if (kernel == TARPO_KERNEL_GAUSSIAN) return std::exp(-r * r / 2);
  // Written as a negation so that a NaN distance gets weight 0 too; r = 1 itself passes and stays
  // inside the support.
  if (!(r <= 1)) return 0;
  switch (kernel) {
    case TARPO_KERNEL_BOX:
      // A constant factor such as this one cancels in wy / w, so it has no effect on an estimate.
      return 0.5L;
    case TARPO_KERNEL_COSINE:
      return std::cos(1.5707963267948966192313216916397514L * r);
    case TARPO_KERNEL_TRIANGULAR:
      return 1 - r;
    case TARPO_KERNEL_EPANECHNIKOV:
      return 1 - r * r;
    case TARPO_KERNEL_BIWEIGHT:
      return (1 - r * r) * (1 - r * r);
    // Only the triweight is meant to arrive here; the switch does not reject an unknown code.
    default:
      return (1 - r * r) * (1 - r * r) * (1 - r * r);
  }
}

// Points with coordinate k of point i at [i d + k] (row-major).
struct Data {
  // n design points and m evaluation points in d coordinates: x holds n * d values, y holds n,
  // points holds m * d, and h has one bandwidth per coordinate.
  std::int64_t n, d, m;
  std::vector<double> x, y, points, h;
  // Transposes a row-major matrix, where count must be its number of points. With d = 2 and count
  // = 3, coordinate 1 of point 1 moves from index 1 * 2 + 1 = 3 to 1 * 3 + 1 = 4.
  std::vector<double> column_major(const std::vector<double>& rows, std::int64_t count) const {
    std::vector<double> columns(rows.size());
    for (std::int64_t i = 0; i < count; ++i) {
      for (std::int64_t k = 0; k < d; ++k) columns[k * count + i] = rows[i * d + k];
    }
    return columns;
  }
};

// Random design points, ties among them, and evaluation points that are
// design points, near them, and far from every one.
Data random_data(std::int64_t n, std::int64_t d, std::int64_t m, unsigned seed) {
  // One generator feeds x, then y, then the points, so the order of the loops below is part of
  // what a seed means; swapping them changes the data of every test.
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  Data data{n, d, m, {}, {}, {}, {}};
  for (std::int64_t i = 0; i < n * d; ++i) data.x.push_back(normal(random));
  // Point 3 becomes a copy of point 0, which needs n > 3. It is done before the responses are
  // drawn, so the two share the sine term but have different noise.
  for (std::int64_t i = 0; i < d && n > 3; ++i) data.x[3 * d + i] = data.x[i];  // a tie
  for (std::int64_t i = 0; i < n; ++i) data.y.push_back(std::sin(data.x[i * d]) + normal(random));
  for (std::int64_t j = 0; j < m; ++j) {
    for (std::int64_t k = 0; k < d; ++k) {
      // j % n wraps around, so m may exceed n.
      const double base = data.x[(j % n) * d + k];
      // The points cycle through three kinds: j = 0 sits on a design point, j = 1 is slightly off
      // one, and j = 2 has 9.0 in each coordinate, so far outside a standard normal sample that
      // the compact kernels should find nothing there.
      data.points.push_back(j % 3 == 0 ? base : j % 3 == 1 ? base + 0.1 * normal(random) : 9.0);
    }
  }
  // The bandwidths 0.6, 0.9, 1.2 and so on differ, so an estimate that mixed up coordinates would
  // not match.
  for (std::int64_t k = 0; k < d; ++k) data.h.push_back(0.6 + 0.3 * k);
  return data;
}

std::vector<double> direct(int kernel, const Data& a) {
  std::vector<double> out;
  for (std::int64_t j = 0; j < a.m; ++j) {
    long double w = 0, wy = 0;
    for (std::int64_t i = 0; i < a.n; ++i) {
      long double r2 = 0;
      for (std::int64_t k = 0; k < a.d; ++k) {
        // The cast widens the point before the subtraction, so the difference and the division are
        // both carried out in long double.
        const long double u =
            (static_cast<long double>(a.points[j * a.d + k]) - a.x[i * a.d + k]) / a.h[k];
        r2 += u * u;
      }
      const long double weight = kernel_of(kernel, std::sqrt(r2));
      w += weight;
      // Without this test a NaN response outside the support would spread, since 0 * NaN is NaN.
      if (weight != 0) wy += weight * a.y[i];
    }
    out.push_back(w == 0 ? kNaN : static_cast<double>(wy / w));
  }
  return out;
}

// Runs one estimate in the requested layout and returns its status, leaving the m results in out.
// The layout covers both x and the evaluation points, so a column-major call needs both
// transposed, each with its own count; y and h are vectors and pass unchanged.
tarpo_status estimate(int kernel, int layout, const Data& a, std::vector<double>& out,
                      const tarpo_run_options* options) {
  out.assign(a.m, -7.0);
  if (layout == TARPO_ROW_MAJOR) {
    return tarpo_kernel_regression(kernel, layout, a.n, a.d, a.x.data(), a.y.data(), a.m,
                                   a.points.data(), a.h.data(), out.data(), options);
  }
  const std::vector<double> x = a.column_major(a.x, a.n);
  const std::vector<double> p = a.column_major(a.points, a.m);
  return tarpo_kernel_regression(kernel, layout, a.n, a.d, x.data(), a.y.data(), a.m, p.data(),
                                 a.h.data(), out.data(), options);
}

TEST(ScaledRegression, MatchesTheDirectLongDoubleLoopForEveryKernelAndLayout) {
  for (const std::int64_t d : {1, 2, 3, 5}) {
    // With 101 evaluation points, a prime, no vector width above 1 divides the count evenly.
    const Data a = random_data(200, d, 101, 7 + static_cast<unsigned>(d));
    for (const int kernel : kKernels) {
      const std::vector<double> expected = direct(kernel, a);
      for (const int layout : {TARPO_ROW_MAJOR, TARPO_COLUMN_MAJOR}) {
        SCOPED_TRACE("d " + std::to_string(d) + " kernel " + std::to_string(kernel) + " layout " +
                     std::to_string(layout));
        std::vector<double> got;
        ASSERT_EQ(estimate(kernel, layout, a, got, nullptr), TARPO_OK);
        for (std::int64_t j = 0; j < a.m; ++j) {
          // NaN has its own branch because EXPECT_NEAR fails when either side is NaN.
          if (std::isnan(expected[j])) {
            EXPECT_TRUE(std::isnan(got[j])) << j;
          } else {
            // The 1 in the tolerance gives an absolute floor: responses of both signs can cancel
            // to an estimate near 0, where a purely relative bound would be too tight.
            EXPECT_NEAR(got[j], expected[j], 1e-13 * (1 + std::fabs(expected[j]))) << j;
          }
        }
      }
    }
  }
}

// One design point at 0 with response 1 and one at 1 with response 3, the
// bandwidth 1: the point at distance 0 has the kernel's value at 0, the point
// at distance exactly 1 is inside the closed support (weight 0 only where the
// kernel itself is 0 at 1).
TEST(ScaledRegression, SupportsAreClosedAndDistanceZeroHasTheKernelsValueAtZero) {
  const double x[] = {0, 1};
  const double y[] = {1, 3};
  // The last point is 2.5 and 1.5 bandwidths from the two design points, outside both closed
  // supports.
  const double points[] = {0, 1, 2.5};
  const double h[] = {1};
  struct Case {
    int kernel;
    double at0, at1;  // estimates at 0 and at 1
  };
  const double cos_end = std::cos(0x1.921fb54442d18p0);  // 6.1e-17
  const double e = std::exp(-0.5);
  // With weight k0 at distance 0 and k1 at distance 1, the estimate at 0 is (k0 + 3 k1) / (k0 +
  // k1). The box has k0 = k1 = 0.5, giving 2 / 1 = 2; the triangular kernel has k1 = 0, giving 1;
  // the Gaussian has k1 = 0.6065, giving about 1.755.
  const Case cases[] = {
      {TARPO_KERNEL_BOX, 2, 2},
      {TARPO_KERNEL_COSINE, (1 + 3 * cos_end) / (1 + cos_end), (cos_end + 3) / (1 + cos_end)},
      {TARPO_KERNEL_TRIANGULAR, 1, 3},
      {TARPO_KERNEL_EPANECHNIKOV, 1, 3},
      {TARPO_KERNEL_BIWEIGHT, 1, 3},
      {TARPO_KERNEL_TRIWEIGHT, 1, 3},
      {TARPO_KERNEL_GAUSSIAN, (1 + 3 * e) / (1 + e), (e + 3) / (1 + e)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kernel);
    double out[3] = {-7, -7, -7};
    ASSERT_EQ(
        tarpo_kernel_regression(c.kernel, TARPO_ROW_MAJOR, 2, 1, x, y, 3, points, h, out, nullptr),
        TARPO_OK);
    EXPECT_NEAR(out[0], c.at0, 1e-15);
    EXPECT_NEAR(out[1], c.at1, 1e-15);
    // Beyond every support: NaN for that point only; the Gaussian still weights.
    EXPECT_EQ(std::isnan(out[2]), c.kernel != TARPO_KERNEL_GAUSSIAN);
  }
}

TEST(ScaledRegression, NanResponsesReachOnlyTheEstimatesThatWeightThem) {
  const double x[] = {0, 1, 5};
  const double y[] = {2, kNaN, 4};
  // With bandwidth 0.5, the point 0.9 is 0.2 bandwidths from the NaN response at 1, while 0 and 5
  // are 2 and 8 bandwidths from it.
  const double points[] = {0, 0.9, 5};
  const double h[] = {0.5};
  for (const int kernel : kKernels) {
    double out[3];
    ASSERT_EQ(
        tarpo_kernel_regression(kernel, TARPO_ROW_MAJOR, 3, 1, x, y, 3, points, h, out, nullptr),
        TARPO_OK);
    EXPECT_TRUE(std::isnan(out[1])) << kernel;
    // The Gaussian is left out because it still gives the NaN response a weight of exp(-2) at
    // point 0.
    if (kernel != TARPO_KERNEL_GAUSSIAN) {
      // Exact equality is fair here: one design point alone has weight, and multiplying by 2 or 4
      // and dividing the weight out again takes no rounding.
      EXPECT_EQ(out[0], 2) << kernel;
      EXPECT_EQ(out[2], 4) << kernel;
    }
  }
}

// The mean of the squared errors of n fits, each on the other n - 1 points.
double separate_fits(int kernel, const Data& a) {
  const std::int64_t d = a.d;
  double total = 0;
  for (std::int64_t i = 0; i < a.n; ++i) {
    std::vector<double> x, y;
    for (std::int64_t j = 0; j < a.n; ++j) {
      // Skips by index and not by coordinates, so a tied copy of point i still takes part in its
      // fit.
      if (j == i) continue;
      x.insert(x.end(), a.x.begin() + j * d, a.x.begin() + (j + 1) * d);
      y.push_back(a.y[j]);
    }
    double fit = -7;
    // EXPECT and not ASSERT, because ASSERT macros return without a value and work only in void
    // functions.
    EXPECT_EQ(tarpo_kernel_regression(kernel, TARPO_ROW_MAJOR, a.n - 1, d, x.data(), y.data(), 1,
                                      a.x.data() + i * d, a.h.data(), &fit, nullptr),
              TARPO_OK);
    // One NaN fit turns the whole total NaN, which is the result the score must then show as well.
    total += (a.y[i] - fit) * (a.y[i] - fit);
  }
  return total / static_cast<double>(a.n);
}

// The score skips point i itself, so it is the mean of the squared errors of
// n fits on the other n - 1 points, up to the order of the sums (each pair's
// weight is added to both points' sums); the tie at points 0 and 3 stays in
// both.  n = 90 and 300 cover the diagonal and off-diagonal tile pairs and a
// last tile that is not full.
TEST(ScaledRegression, LeaveOneOutIsTheFitsWithoutEachPoint) {
  for (const std::int64_t n : {90, 300}) {
    for (const std::int64_t d : {1, 2, 4}) {
      // No evaluation points are drawn (m = 0), since the score evaluates at the design points
      // themselves.
      const Data a = random_data(n, d, 0, 21 + static_cast<unsigned>(d + n));
      for (const int kernel : kKernels) {
        SCOPED_TRACE("n " + std::to_string(n) + " d " + std::to_string(d) + " kernel " +
                     std::to_string(kernel));
        const double expected = separate_fits(kernel, a);
        double score = -7;
        const tarpo_run_options options = tarpo_test::threads(3);
        ASSERT_EQ(tarpo_kernel_regression_cv(kernel, TARPO_ROW_MAJOR, n, d, a.x.data(), a.y.data(),
                                             a.h.data(), &score, &options),
                  TARPO_OK);
        // Under a compact kernel a single point without neighbours inside its bandwidths is enough
        // to bring this about.
        if (std::isnan(expected)) {
          EXPECT_TRUE(std::isnan(score));
        } else {
          EXPECT_NEAR(score, expected, 1e-13 * expected);
        }
      }
    }
  }
}

// A point 37.5 bandwidths from the rest: its own weight 1 beside the others'
// 1e-297 would leave nothing after a subtraction, and the score would be NaN.
TEST(ScaledRegression, LeaveOneOutSkipsThePointRatherThanSubtractingIt) {
  // The last point's nearest neighbour is 36.5 bandwidths away, with weight exp(-666.125), about
  // 5e-290. That is still a normal double, so the fit there comes out close to 3 and the reference
  // is finite.
  const Data a{4, 1, 0, {0, 0.5, 1, 37.5}, {1, 2, 3, 4}, {}, {1}};
  const double expected = separate_fits(TARPO_KERNEL_GAUSSIAN, a);
  // Guards the comparison below, which means something only if the reference itself is a number.
  ASSERT_TRUE(std::isfinite(expected));
  double score = -7;
  ASSERT_EQ(tarpo_kernel_regression_cv(TARPO_KERNEL_GAUSSIAN, TARPO_ROW_MAJOR, 4, 1, a.x.data(),
                                       a.y.data(), a.h.data(), &score, nullptr),
            TARPO_OK);
  EXPECT_NEAR(score, expected, 1e-13 * expected);
}

TEST(ScaledRegression, BlocksOfPartialSumsGiveTheEstimate) {
  const Data a = random_data(1000, 3, 77, 5);
  for (const int kernel : kKernels) {
    SCOPED_TRACE(kernel);
    std::vector<double> whole;
    ASSERT_EQ(estimate(kernel, TARPO_ROW_MAJOR, a, whole, nullptr), TARPO_OK);
    // Five bounds make four blocks, of 1, 299, 1 and 699 design points, so single-point blocks are
    // covered both first and in the middle.
    const std::int64_t bounds[] = {0, 1, 300, 301, 1000};
    std::vector<double> w(a.m, 0.0), wy(a.m, 0.0), w_apart(a.m, 0.0), wy_apart(a.m, 0.0);
    for (int b = 0; b + 1 < 5; ++b) {
      const std::int64_t first = bounds[b], count = bounds[b + 1] - bounds[b];
      // The call adds to what w and wy already hold. They start at 0 and carry over from block to
      // block, so the additions happen in the same order as in one run over all the points.
      ASSERT_EQ(tarpo_kernel_regression_sums(
                    kernel, TARPO_ROW_MAJOR, count, 3, a.x.data() + first * 3, a.y.data() + first,
                    a.m, a.points.data(), a.h.data(), w.data(), wy.data(), nullptr),
                TARPO_OK);
      // These start at 0 for each block and are added up afterwards. That groups the additions
      // differently, so this result may differ from the whole in its last bits.
      std::vector<double> wb(a.m, 0.0), wyb(a.m, 0.0);
      ASSERT_EQ(tarpo_kernel_regression_sums(
                    kernel, TARPO_ROW_MAJOR, count, 3, a.x.data() + first * 3, a.y.data() + first,
                    a.m, a.points.data(), a.h.data(), wb.data(), wyb.data(), nullptr),
                TARPO_OK);
      for (std::int64_t j = 0; j < a.m; ++j) {
        w_apart[j] += wb[j];
        wy_apart[j] += wyb[j];
      }
    }
    std::vector<double> chained(a.m), apart(a.m);
    for (std::int64_t j = 0; j < a.m; ++j) {
      // same_bits also compares the bits of NaN, so a point without weight must give the same
      // quiet NaN as the estimate does.
      chained[j] = w[j] == 0 ? kNaN : wy[j] / w[j];
      apart[j] = w_apart[j] == 0 ? kNaN : wy_apart[j] / w_apart[j];
    }
    EXPECT_TRUE(same_bits(chained, whole));
    for (std::int64_t j = 0; j < a.m; ++j) {
      if (!std::isnan(whole[j])) {
        EXPECT_NEAR(apart[j], whole[j], 1e-13 * (1 + std::fabs(whole[j])));
      }
    }
  }
}

TEST(ScaledRegression, EveryThreadCountGivesTheSameBits) {
  // Large enough that several threads start (one per 2^21 weights).
  const Data a = random_data(4000, 3, 3000, 9);
  for (const int kernel : kKernels) {
    SCOPED_TRACE(kernel);
    std::vector<double> one, many;
    const tarpo_run_options single = tarpo_test::threads(1);
    ASSERT_EQ(estimate(kernel, TARPO_COLUMN_MAJOR, a, one, &single), TARPO_OK);
    // The 4000 * 3000 = 12,000,000 weights make about 5.7 shares of 2^21, so 7 asks for more
    // threads than there are full shares.
    for (const int threads : {2, 7, 0}) {
      const tarpo_run_options options = tarpo_test::threads(threads);
      ASSERT_EQ(estimate(kernel, TARPO_COLUMN_MAJOR, a, many, &options), TARPO_OK);
      EXPECT_TRUE(same_bits(one, many)) << threads;
    }
  }
  const Data b = random_data(2500, 2, 0, 13);
  std::vector<double> h1(2), h8(2);
  double s1, s8;
  std::int64_t e1, e8;
  const tarpo_run_options single = tarpo_test::threads(1), eight = tarpo_test::threads(8);
  ASSERT_EQ(
      tarpo_kernel_regression_bandwidths(TARPO_KERNEL_GAUSSIAN, TARPO_ROW_MAJOR, b.n, 2, b.x.data(),
                                         b.y.data(), h1.data(), &s1, &e1, &single),
      TARPO_OK);
  ASSERT_EQ(tarpo_kernel_regression_bandwidths(TARPO_KERNEL_GAUSSIAN, TARPO_ROW_MAJOR, b.n, 2,
                                               b.x.data(), b.y.data(), h8.data(), &s8, &e8, &eight),
            TARPO_OK);
  // The chosen bandwidths, the score and the integer output must all match exactly; one differing
  // bit in a score could send the search down another path.
  EXPECT_TRUE(same_bits(h1, h8));
  EXPECT_EQ(s1, s8);
  EXPECT_EQ(e1, e8);
}

// Kernels 1 and 3 to 6 take no rounding that the instruction set could
// change; the cosine and the exponential are within a few ulp.
TEST(ScaledRegression, EveryVariantAgrees) {
  namespace r = tarpo::regression;
  using tarpo::common::VectorTarget;
  const Data a = random_data(500, 3, 123, 17);
  const r::ScaledProblem base{
      3, a.n, {a.x.data(), 3, 1}, a.y.data(), {a.points.data(), 3, 1}, nullptr, false};
  std::vector<double> inverse;
  // The loops take reciprocals of the bandwidths, so they are computed once here and must outlive
  // the problem that points to them.
  for (const double h : a.h) inverse.push_back(1 / h);
  r::ScaledProblem problem = base;
  problem.inverse_bandwidths = inverse.data();
  const r::Poll poll{[](void*) {}, nullptr};
  using Variant = void (*)(int, const r::ScaledProblem&, std::int64_t, std::int64_t, double*,
                           double*, const r::Poll&);
  // The baseline goes first because variants[0] is the reference for the others.
  std::vector<Variant> variants = {r::baseline::scaled_sums};
#if defined(__x86_64__)
  // A variant is added only when the processor can run it; calling it elsewhere would stop on an
  // illegal instruction.
  if (tarpo::common::processor_runs(VectorTarget::kAvx2)) variants.push_back(r::avx2::scaled_sums);
  if (tarpo::common::processor_runs(VectorTarget::kAvx512)) {
    variants.push_back(r::avx512::scaled_sums);
  }
#endif
  for (const int kernel : kKernels) {
    SCOPED_TRACE(kernel);
    std::vector<double> w0(a.m, 0.0), wy0(a.m, 0.0);
    variants[0](kernel, problem, 0, a.m, w0.data(), wy0.data(), poll);
    for (std::size_t v = 1; v < variants.size(); ++v) {
      std::vector<double> w(a.m, 0.0), wy(a.m, 0.0);
      variants[v](kernel, problem, 0, a.m, w.data(), wy.data(), poll);
      if (kernel == TARPO_KERNEL_COSINE || kernel == TARPO_KERNEL_GAUSSIAN) {
        for (std::int64_t j = 0; j < a.m; ++j) {
          EXPECT_NEAR(w[j], w0[j], 1e-14 * w0[j]);
          // The weighted sum can cancel, hence the looser factor, and the tiny absolute term keeps
          // the bound above 0 when the reference sum is 0.
          EXPECT_NEAR(wy[j], wy0[j], 1e-13 * std::fabs(wy0[j]) + 1e-300);
        }
      } else {
        EXPECT_TRUE(same_bits(w, w0) && same_bits(wy, wy0)) << v;
      }
    }
  }
}

// The tile pairs of every variant against the same variant's one-sided
// leave-one-out walk: the diagonal tiles, a pair with its rows before its
// columns and one with a short last tile as rows, whose spare lanes must add
// nothing to the columns.  A NaN response reaches only the sums that weight it.
TEST(ScaledRegression, TilePairsGiveTheLeaveOneOutSumsInEveryVariant) {
  namespace r = tarpo::regression;
  using tarpo::common::VectorTarget;
  Data a = random_data(150, 3, 0, 29);
  // Point 100 lies in the second tile, so its NaN has to pass through both a diagonal pair and the
  // off-diagonal pair.
  a.y[100] = kNaN;
  // Even the Gaussian underflows to 0 at this distance, so point 140 ends with a weight sum of 0.
  for (int k = 0; k < 3; ++k) a.x[140 * 3 + k] = 40;  // beyond every compact support
  std::vector<double> inverse;
  for (const double h : a.h) inverse.push_back(1 / h);
  const r::PointMatrix points{a.x.data(), 3, 1};
  // The design points serve as evaluation points too, and the final true asks for leave-one-out,
  // so no point weights itself.
  const r::ScaledProblem problem{3, a.n, points, a.y.data(), points, inverse.data(), true};
  const r::Poll poll{[](void*) {}, nullptr};
  struct Variant {
    void (*sums)(int, const r::ScaledProblem&, std::int64_t, std::int64_t, double*, double*,
                 const r::Poll&);
    void (*pairs)(int, const r::ScaledProblem&, const r::TilePair&, const r::Poll&);
  };
  std::vector<Variant> variants = {{r::baseline::scaled_sums, r::baseline::scaled_pair_sums}};
#if defined(__x86_64__)
  if (tarpo::common::processor_runs(VectorTarget::kAvx2)) {
    variants.push_back({r::avx2::scaled_sums, r::avx2::scaled_pair_sums});
  }
  if (tarpo::common::processor_runs(VectorTarget::kAvx512)) {
    variants.push_back({r::avx512::scaled_sums, r::avx512::scaled_pair_sums});
  }
#endif
  // Weights are positive; the weighted sums cancel, so their rounding is
  // bounded by the weight sum times the largest response.
  double largest = 0;
  for (const double y : a.y) largest = std::isnan(y) ? largest : std::max(largest, std::fabs(y));
  const auto close = [](double got, double expected, double scale) {
    // A scale of 0 leaves no tolerance, so a point without neighbours must have sums of exactly 0.
    return std::isnan(expected) ? std::isnan(got) : std::fabs(got - expected) <= 1e-14 * scale;
  };
  for (const Variant& variant : variants) {
    for (const int kernel : kKernels) {
      SCOPED_TRACE(kernel);
      std::vector<double> w(a.n, 0.0), wy(a.n, 0.0);
      variant.sums(kernel, problem, 0, a.n, w.data(), wy.data(), poll);
      // Tiles [0, 64) and [64, 150); the pair (0, 1) once each way round.
      for (const bool short_rows : {false, true}) {
        std::vector<double> tw(a.n, 0.0), twy(a.n, 0.0);
        // The sum pointers are shifted to the first row and first column of the pair. For a
        // diagonal pair both sets point to the same elements, so the loop must cope with rows and
        // columns that alias.
        const auto run = [&](std::int64_t r0, std::int64_t r1, std::int64_t c0, std::int64_t c1) {
          variant.pairs(
              kernel, problem,
              {r0, r1, c0, c1, tw.data() + r0, twy.data() + r0, tw.data() + c0, twy.data() + c0},
              poll);
        };
        // The three calls visit each unordered pair of points once: 64 * 63 / 2 + 86 * 85 / 2 + 64
        // * 86 = 2016 + 3655 + 5504 = 11175, which is 150 * 149 / 2.
        run(0, 64, 0, 64);
        run(64, 150, 64, 150);
        if (short_rows) {
          run(64, 150, 0, 64);
        } else {
          run(0, 64, 64, 150);
        }
        for (std::int64_t i = 0; i < a.n; ++i) {
          EXPECT_TRUE(close(tw[i], w[i], w[i]) && close(twy[i], wy[i], w[i] * largest))
              << i << " short rows " << short_rows << ": " << tw[i] << " " << w[i] << ", " << twy[i]
              << " " << wy[i];
        }
      }
    }
  }
}

// Shared between a test and its progress callback through the context pointer. It has no lock or
// atomics, so it relies on progress calls that do not overlap.
struct StopAt {
  double at;
  int calls_after_stop = 0;
  bool stopped = false;
  double last = 0;
};

int stop_at(double fraction, void* context) {
  auto* s = static_cast<StopAt*>(context);
  // Checked before stopped is updated, so the call that asks for the stop is not counted, only
  // later ones.
  if (s->stopped) ++s->calls_after_stop;
  s->last = fraction;
  if (fraction >= s->at) s->stopped = true;
  // Once set, stopped keeps the answer at 1 even if a later fraction were below the threshold.
  return s->stopped ? 1 : 0;
}

// Progress is reported about every 50 ms, so where the first report past 30%
// falls depends on the processor's speed; the problem is large enough (about
// 140 ms of work on four threads of an AMD EPYC, Zen 5) that it comes before the end.
TEST(ScaledRegression, AStopAtThirtyPercentReturnsStopped) {
  const Data a = random_data(40000, 3, 40000, 3);
  for (const std::int64_t threads : {1, 4}) {
    StopAt state{0.3};
    tarpo_run_options options = tarpo_test::threads(static_cast<int>(threads));
    options.progress = stop_at;
    options.progress_context = &state;
    std::vector<double> out;
    EXPECT_EQ(estimate(TARPO_KERNEL_GAUSSIAN, TARPO_ROW_MAJOR, a, out, &options), TARPO_STOPPED);
    EXPECT_TRUE(state.stopped);
    EXPECT_LT(state.last, 1.0);
    EXPECT_EQ(state.calls_after_stop, 0);
  }
  // Bandwidth selection stops inside its first evaluation as well.
  const Data b = random_data(20000, 2, 0, 4);
  StopAt state{0};
  tarpo_run_options options = tarpo_test::threads(2);
  options.progress = stop_at;
  options.progress_context = &state;
  double h[2], score;
  EXPECT_EQ(
      tarpo_kernel_regression_bandwidths(TARPO_KERNEL_GAUSSIAN, TARPO_ROW_MAJOR, b.n, 2, b.x.data(),
                                         b.y.data(), h, &score, nullptr, &options),
      TARPO_STOPPED);
  EXPECT_EQ(state.calls_after_stop, 0);
}

class ScaledRegressionArguments : public tarpo_test::Recorded_messages {};

TEST_F(ScaledRegressionArguments, AreRejectedByNameWithNothingWritten) {
  const double x[] = {0, 1, 2, 3};
  const double y[] = {1, 2, 3, 4};
  const double good_h[] = {1, 1};
  // The bad value sits in the second coordinate for zero and infinity and in the first for
  // negative and NaN, so checking a single position would not be enough.
  const double zero_h[] = {1, 0}, negative_h[] = {-1, 1}, nan_h[] = {kNaN, 1},
               inf_h[] = {1, HUGE_VAL};
  struct Case {
    int kernel, layout;
    std::int64_t n, d, m;
    const double *x, *y, *points, *h;
    const char* message;
  };
  // Each row breaks one argument and keeps the others valid. INT64_MAX / 2 + 1 is 2^62, and times
  // d = 2 it gives 2^63, one more than fits; it must be refused before x is read, as x holds only
  // four values.
  const Case cases[] = {
      {0, 0, 2, 2, 2, x, y, x, good_h, "kernel must be a tarpo_kernel code, from 1 to 7"},
      {8, 0, 2, 2, 2, x, y, x, good_h, "kernel must be a tarpo_kernel code, from 1 to 7"},
      {7, 2, 2, 2, 2, x, y, x, good_h, "layout must be a tarpo_matrix_layout, 0 or 1"},
      {7, 0, 0, 2, 2, x, y, x, good_h, "n must be at least 1"},
      {7, 0, 2, 0, 2, x, y, x, good_h, "d must be at least 1"},
      {7, 0, 2, 2, -1, x, y, x, good_h, "m must be at least 0"},
      {7, 0, INT64_MAX / 2 + 1, 2, 2, x, y, x, good_h, "n times d must be at most 2^63 - 1"},
      {7, 0, 2, 2, 2, nullptr, y, x, good_h, "x must not be NULL"},
      {7, 0, 2, 2, 2, x, nullptr, x, good_h, "y must not be NULL"},
      {7, 0, 2, 2, 2, x, y, nullptr, good_h, "points must not be NULL"},
      {7, 0, 2, 2, 2, x, y, x, nullptr, "bandwidths must not be NULL"},
      {7, 0, 2, 2, 2, x, y, x, zero_h, "bandwidths must be finite and above 0"},
      {7, 0, 2, 2, 2, x, y, x, negative_h, "bandwidths must be finite and above 0"},
      {7, 0, 2, 2, 2, x, y, x, nan_h, "bandwidths must be finite and above 0"},
      {7, 0, 2, 2, 2, x, y, x, inf_h, "bandwidths must be finite and above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Cleared for each case so that the count of 1 below belongs to this call alone.
    messages.clear();
    double out[2] = {-7, -7};
    EXPECT_EQ(tarpo_kernel_regression(c.kernel, c.layout, c.n, c.d, c.x, c.y, c.m, c.points, c.h,
                                      out, nullptr),
              TARPO_INVALID_ARGUMENT);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string("tarpo_kernel_regression: ") + c.message);
    EXPECT_EQ(out[0], -7);
    EXPECT_EQ(out[1], -7);
  }
  messages.clear();
  double h[1] = {-7}, score = -7;
  // A constant coordinate has zero spread, which bandwidth selection must refuse.
  const double constant[] = {2, 2, 2};
  EXPECT_EQ(
      tarpo_kernel_regression_bandwidths(7, 0, 3, 1, constant, y, h, &score, nullptr, nullptr),
      TARPO_INVALID_ARGUMENT);
  EXPECT_EQ(h[0], -7);
  EXPECT_EQ(score, -7);
  // With n = 1, leaving the point out would leave nothing to fit.
  EXPECT_EQ(tarpo_kernel_regression_cv(7, 0, 1, 1, x, y, good_h, &score, nullptr),
            TARPO_INVALID_ARGUMENT);
  // The list was not cleared between the last two calls, so their messages are expected in call
  // order.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "tarpo_kernel_regression_bandwidths: x must have a finite, nonzero "
            "spread in every coordinate");
  EXPECT_EQ(messages[1], "tarpo_kernel_regression_cv: n must be at least 2");
}

}  // namespace
