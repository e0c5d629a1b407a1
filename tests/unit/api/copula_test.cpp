/*
 * Checks the pseudo-observations and the empirical copula of the C interface against slow versions
 * written straight from the definitions. tied_sample makes repeatable data with ties,
 * direct_pseudo turns each column into scaled ranks, and direct_c and direct_bilinear work out the
 * expected copula values from those. The comparisons with these versions are exact, so the order
 * of the floating-point steps in the helpers matters. Further tests cover a case solved by hand,
 * NaN input and rejected arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "api_test_support.h"
#include "tarpo.h"

namespace {

constexpr double kNaN = NAN;

// equal counts the element itself, so (equal + 1) / 2 is its average place within its tie group.
// For {1, 2, 2}, the value 1 gives 1 / 4 = 0.25 and each 2 gives (1 + 1.5) / 4 = 0.625.
std::vector<double> direct_pseudo(const std::vector<double>& x) {
  std::vector<double> u(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double below = 0, equal = 0;
    for (double v : x) {
      below += v < x[i];
      equal += v == x[i];
    }
    u[i] = (below + (equal + 1) / 2) / static_cast<double>(x.size() + 1);
  }
  return u;
}

// The O(n m) count of the definition.
double direct_c(const std::vector<double>& pu, const std::vector<double>& pv, double u, double v) {
  std::int64_t count = 0;
  for (std::size_t k = 0; k < pu.size(); ++k) count += pu[k] <= u && pv[k] <= v;
  return static_cast<double>(count) / static_cast<double>(pu.size());
}

double direct_bilinear(const std::vector<double>& pu, const std::vector<double>& pv, double u,
                       double v) {
  const auto n = static_cast<double>(pu.size());
  // Clamping first makes a query outside [0, 1] behave like one on the border. For n = 50, u =
  // 0.57 scales to about 28.5: node 28, the next node 29, and weight 0.5.
  const double su = std::fmin(std::fmax(u, 0.0), 1.0) * n,
               sv = std::fmin(std::fmax(v, 0.0), 1.0) * n;
  const double i = std::fmin(std::floor(su), n), j = std::fmin(std::floor(sv), n);
  // At the last node there is no next one; the weight becomes 0 and i1 stays at n.
  const double a = i == n ? 0 : su - i, b = j == n ? 0 : sv - j;
  const double i1 = std::fmin(i + 1, n), j1 = std::fmin(j + 1, n);
  return (1 - a) * (1 - b) * direct_c(pu, pv, i / n, j / n) +
         a * (1 - b) * direct_c(pu, pv, i1 / n, j / n) +
         (1 - a) * b * direct_c(pu, pv, i / n, j1 / n) + a * b * direct_c(pu, pv, i1 / n, j1 / n);
}

struct Sample {
  std::vector<double> x, y;
};

// x takes whole numbers from 0 to levels - 1, so it has many ties. Each third y copies its x,
// which puts ties into y as well and links the two columns.
Sample tied_sample(std::size_t n, int levels, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> level(0, levels - 1);
  std::normal_distribution<double> normal;
  Sample s;
  for (std::size_t i = 0; i < n; ++i) {
    s.x.push_back(level(random));
    s.y.push_back(i % 3 == 0 ? s.x.back() : normal(random));
  }
  return s;
}

TEST(PseudoObservations, AreAverageRanksOverNPlusOne) {
  const Sample s = tied_sample(500, 7, 1);
  // -7 cannot be a pseudo-observation, since those lie between 0 and 1, so an element left
  // unwritten fails the comparison.
  std::vector<double> u(s.x.size(), -7);
  ASSERT_EQ(tarpo_pseudo_observations(500, s.x.data(), u.data(), nullptr), TARPO_OK);
  EXPECT_EQ(u, direct_pseudo(s.x));
  std::vector<double> with_nan = {1, kNaN, 2};
  // Input and output are the same array here, so this also covers the call in place. A single NaN
  // turns the whole column into NaN.
  ASSERT_EQ(tarpo_pseudo_observations(3, with_nan.data(), with_nan.data(), nullptr), TARPO_OK);
  for (double v : with_nan) EXPECT_TRUE(std::isnan(v));
}

TEST(EmpiricalCopula, CountsExactlyAsTheDefinitionWithTies) {
  for (const auto& [n, levels] :
       {std::pair{1, 2}, std::pair{2, 2}, std::pair{300, 4}, std::pair{1000, 50}}) {
    SCOPED_TRACE(n);
    const Sample s = tied_sample(n, levels, 2);
    const auto pu = direct_pseudo(s.x), pv = direct_pseudo(s.y);
    // Queries at the sample's own values, at the nodes, between, outside [0, 1].
    std::vector<double> u = pu, v = pv;
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> wide(-0.1, 1.1);
    for (int q = 0; q < 400; ++q) {
      // Multiples of 1 / n fall on the nodes, where a rounding slip would change the count. The
      // periods 4 and 3 differ, so queries occur with both coordinates on nodes, with one, and
      // with neither.
      u.push_back(q % 4 == 0 ? (q % 37) / static_cast<double>(n) : wide(random));
      v.push_back(q % 3 == 0 ? (q % 41) / static_cast<double>(n) : wide(random));
    }
    const auto m = static_cast<std::int64_t>(u.size());
    for (int extension : {TARPO_COPULA_STEP, TARPO_COPULA_BILINEAR}) {
      std::vector<double> c(m, -7);
      const tarpo_run_options options = tarpo_test::threads(2);
      ASSERT_EQ(tarpo_empirical_copula(n, s.x.data(), s.y.data(), m, u.data(), v.data(), extension,
                                       c.data(), &options),
                TARPO_OK);
      // Differences are counted and reported once per extension rather than once per query.
      int differing = 0;
      for (std::int64_t q = 0; q < m; ++q) {
        const double expected = extension == TARPO_COPULA_STEP
                                    ? direct_c(pu, pv, u[q], v[q])
                                    : direct_bilinear(pu, pv, u[q], v[q]);
        differing += c[q] != expected;
      }
      EXPECT_EQ(differing, 0) << "extension " << extension;
    }
  }
}

// With x equal to y, the copula at node i / 50 is i / 50. For 0.57 both weights are 0.5, three
// corners give 0.56 and one gives 0.58, so the result is (3 * 0.56 + 0.58) / 4 = 0.565.
TEST(EmpiricalCopula, InterpolatesTheComonotoneNodes) {
  std::vector<double> x;
  for (int i = 1; i <= 50; ++i) x.push_back(i);
  const double u[] = {0.57, 0.58, 0.56, 1.0, 0.0};
  double c[5];
  ASSERT_EQ(
      tarpo_empirical_copula(50, x.data(), x.data(), 5, u, u, TARPO_COPULA_BILINEAR, c, nullptr),
      TARPO_OK);
  EXPECT_NEAR(c[0], 0.565, 1e-15);
  EXPECT_NEAR(c[1], 0.58, 1e-15);
  EXPECT_NEAR(c[2], 0.56, 1e-15);
  EXPECT_EQ(c[3], 1.0);
  EXPECT_EQ(c[4], 0.0);
}

TEST(EmpiricalCopula, AtTheSampleCountsEveryPoint) {
  const Sample s = tied_sample(800, 6, 4);
  const auto pu = direct_pseudo(s.x), pv = direct_pseudo(s.y);
  std::vector<double> w(800, -7);
  ASSERT_EQ(tarpo_empirical_copula_at_sample(800, s.x.data(), s.y.data(), w.data(), nullptr),
            TARPO_OK);
  for (std::size_t k = 0; k < w.size(); ++k) EXPECT_EQ(w[k], direct_c(pu, pv, pu[k], pv[k])) << k;
}

TEST(EmpiricalCopula, FollowsItsNaNRules) {
  const double x[] = {1, 2, 3}, y[] = {3, 1, 2}, nan_y[] = {3, kNaN, 2};
  const double u[] = {0.5, kNaN}, v[] = {0.5, 0.5};
  double c[2];
  ASSERT_EQ(tarpo_empirical_copula(3, x, y, 2, u, v, TARPO_COPULA_STEP, c, nullptr), TARPO_OK);
  // The points are (0.25, 0.75), (0.5, 0.25) and (0.75, 0.5); just the second has both coordinates
  // at or below 0.5. The NaN query spoils its own result alone, while a NaN in the data below
  // spoils both.
  EXPECT_EQ(c[0], 1.0 / 3);
  EXPECT_TRUE(std::isnan(c[1]));
  ASSERT_EQ(tarpo_empirical_copula(3, x, nan_y, 2, u, v, TARPO_COPULA_BILINEAR, c, nullptr),
            TARPO_OK);
  EXPECT_TRUE(std::isnan(c[0]) && std::isnan(c[1]));
  double w[3];
  ASSERT_EQ(tarpo_empirical_copula_at_sample(3, x, nan_y, w, nullptr), TARPO_OK);
  for (double value : w) EXPECT_TRUE(std::isnan(value));
}

class CopulaArguments : public tarpo_test::Recorded_messages {};

TEST_F(CopulaArguments, AreRejectedByNameWithNothingWritten) {
  const double a[2] = {0.5, 0.25};
  double out[2] = {-7, -7};
  // The initializers run from left to right, so the recorded messages must come in this order.
  // Each call breaks one rule.
  const tarpo_status statuses[] = {
      tarpo_pseudo_observations(-1, a, out, nullptr),
      tarpo_empirical_copula(2, a, a, -1, a, a, 0, out, nullptr),
      tarpo_empirical_copula(2, a, a, 2, a, a, 2, out, nullptr),
      tarpo_empirical_copula(2, a, nullptr, 2, a, a, 0, out, nullptr),
      tarpo_empirical_copula_at_sample(2, a, a, nullptr, nullptr),
  };
  for (tarpo_status s : statuses) EXPECT_EQ(s, TARPO_INVALID_ARGUMENT);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "tarpo_pseudo_observations: n must be at least 0",
                          "tarpo_empirical_copula: m must be at least 0",
                          "tarpo_empirical_copula: extension must be TARPO_COPULA_STEP or "
                          "TARPO_COPULA_BILINEAR",
                          "tarpo_empirical_copula: y must not be NULL",
                          "tarpo_empirical_copula_at_sample: w must not be NULL"}));
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(out[1], -7);
}

}  // namespace
