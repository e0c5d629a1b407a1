/*
 * Checks the rank correlations of the C interface, Kendall's tau-a and tau-b and Spearman's rho,
 * against direct versions that follow the definitions. samples() supplies named data sets chosen
 * for ties, signed zeros, infinities and sizes near internal limits; direct gives the expected
 * value and api the one from the library. The matrix function is then held to the pairwise calls
 * bit for bit. The last tests cover rejected arguments and a run stopped by its progress callback,
 * both of which must leave the results as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api_test_support.h"
#include "tarpo.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two equal infinities differ by NaN, for which both comparisons are false, so the result is 0 and
// the pair counts as tied, in agreement with the != tests in direct_kendall.
int sign(double d) { return (d > 0) - (d < 0); }

// The definitions, pair by pair and rank by rank, in long double.
double direct_kendall(const std::vector<double>& x, const std::vector<double>& y, bool tau_a) {
  // s is the number of concordant pairs minus the discordant ones; a pair tied in either variable
  // adds 0. Tau-a divides by the number of pairs, tau-b by the root of the product of the two
  // untied counts.
  const std::size_t n = x.size();
  std::int64_t s = 0, x_untied = 0, y_untied = 0, pairs = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      s += sign(x[i] - x[j]) * sign(y[i] - y[j]);
      x_untied += x[i] != x[j];
      y_untied += y[i] != y[j];
      ++pairs;
    }
  }
  // Fewer than two points or a constant column leaves nothing to compare. That gives NaN for tau-a
  // too, although its own divisor may be positive.
  if (pairs == 0 || x_untied == 0 || y_untied == 0) return kNaN;
  if (tau_a) return static_cast<double>(static_cast<long double>(s) / pairs);
  return static_cast<double>(s / std::sqrt(static_cast<long double>(x_untied) * y_untied));
}

// Ranks start at 1 and tied values share the mean of their places: {5, 5, 9} gives 1.5, 1.5 and 3.
// Since -0 == 0, signed zeros share a rank.
std::vector<long double> average_ranks(const std::vector<double>& x) {
  std::vector<long double> r(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    long double below = 0, equal = 0;
    for (double v : x) {
      below += v < x[i];
      equal += v == x[i];
    }
    r[i] = below + (equal + 1) / 2;
  }
  return r;
}

double direct_spearman(const std::vector<double>& x, const std::vector<double>& y) {
  const auto rx = average_ranks(x), ry = average_ranks(y);
  // Averaging within ties keeps the sum of the ranks, so their mean is (n + 1) / 2 whatever the
  // ties. The rest is the ordinary product-moment correlation of the ranks.
  const long double mean = (x.size() + 1) / 2.0L;
  long double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (rx[i] - mean) * (ry[i] - mean);
    sxx += (rx[i] - mean) * (rx[i] - mean);
    syy += (ry[i] - mean) * (ry[i] - mean);
  }
  if (x.size() < 2 || sxx == 0 || syy == 0) return kNaN;
  return static_cast<double>(sxy / std::sqrt(sxx * syy));
}

double direct(tarpo_rank_method method, const std::vector<double>& x,
              const std::vector<double>& y) {
  return method == TARPO_SPEARMAN_RHO ? direct_spearman(x, y)
                                      : direct_kendall(x, y, method == TARPO_KENDALL_TAU_A);
}

double api(tarpo_rank_method method, const std::vector<double>& x, const std::vector<double>& y,
           int threads = 1) {
  // Outside the range -1 to 1, so a result that was not written cannot pass for a correlation.
  double r = -7;
  const tarpo_run_options options = tarpo_test::threads(threads);
  EXPECT_EQ(tarpo_correlation(method, static_cast<std::int64_t>(x.size()), x.data(), y.data(), &r,
                              &options),
            TARPO_OK);
  return r;
}

struct Sample {
  const char* name;
  std::vector<double> x, y;
};

// Ties in one, the other and both variables, with -0 and 0 tied, alongside
// untied and degenerate samples.
std::vector<Sample> samples() {
  // One generator with a fixed seed feeds the random samples in turn, so a new draw in the middle
  // changes those after it. Other tests pick samples 0, 1 and 2 by position; new ones belong after
  // these.
  std::mt19937_64 random(12);
  std::vector<Sample> out;
  auto draw = [&](const char* name, std::size_t n, int levels_x, int levels_y) {
    Sample s{name, {}, {}};
    std::uniform_int_distribution<int> lx(0, levels_x - 1), ly(0, levels_y - 1);
    std::normal_distribution<double> normal;
    for (std::size_t i = 0; i < n; ++i) {
      const double z = normal(random);
      // Subtracting half the level count brings in negative values and zero: five levels become -2
      // to 2. z goes into both columns of the untied sample, which makes them correlated.
      s.x.push_back(levels_x > 0 ? lx(random) - levels_x / 2 : z);
      s.y.push_back(levels_y > 0 ? ly(random) + 0.25 * s.x.back() : z + normal(random));
    }
    out.push_back(s);
  };
  draw("untied", 700, 0, 0);
  draw("ties in x", 800, 5, 0);
  draw("ties in both", 900, 3, 4);
  draw("binary", 1000, 2, 2);
  draw("long runs past the insertion block", 3000, 40, 0);
  out.push_back({"signed zeros", {0.0, -0.0, 1, -1, 0.0}, {2, 3, 1, 1, -0.0}});
  out.push_back({"two points", {1, 2}, {5, 4}});
  out.push_back({"one point", {1}, {2}});
  out.push_back({"empty", {}, {}});
  // A constant column has no untied pairs and no rank variance, so NaN is expected from each
  // method.
  out.push_back({"constant x", {3, 3, 3, 3}, {1, 2, 3, 4}});
  out.push_back({"infinities", {-HUGE_VAL, 1, HUGE_VAL, 2}, {1, HUGE_VAL, 3, -HUGE_VAL}});
  // y is taken by its order keys in x order: its ties, signed zeros and
  // infinities inside tied x, and a constant y, counted from the merge.
  out.push_back({"constant y", {1, 2, 3, 4}, {7, 7, 7, 7}});
  out.push_back({"constant both", {5, 5, 5}, {-0.0, 0.0, -0.0}});
  out.push_back({"signed zeros tied in both",
                 {0.0, -0.0, 0.0, -0.0, 1, -0.0},
                 {-0.0, 0.0, 1, -HUGE_VAL, 0.0, HUGE_VAL}});
  out.push_back({"extremes",
                 {-HUGE_VAL, -1e-300, 5e-324, -5e-324, 1e308, HUGE_VAL},
                 {-1.5, HUGE_VAL, -HUGE_VAL, 0.0, -0.0, 1e-310}});
  for (std::size_t n : {7, 8, 9, 16, 17, 33}) draw("sizes about the merge blocks", n, 3, 3);
  // Columns of a few thousand distinct values are ranked from a table of
  // them, larger ones by sorting; y's ranks then count the pairs by x group.
  // Both sides of that limit, in each variable.
  auto columns = [&](const char* name, std::size_t n, auto x_of, auto y_of) {
    Sample s{name, {}, {}};
    for (std::size_t i = 0; i < n; ++i) {
      s.x.push_back(x_of(i));
      s.y.push_back(y_of(i));
    }
    out.push_back(s);
  };
  std::normal_distribution<double> normal;
  // These two lambdas ignore the row and draw from the shared generator, while the lambdas at the
  // limits below depend on the row alone.
  auto continuous = [&](std::size_t) { return normal(random); };
  auto seven_levels = [&](std::size_t) { return static_cast<double>(random() % 7); };
  columns("more values than the table holds", 5000, continuous, continuous);
  columns("many x values, few y values", 5000, continuous, seven_levels);
  columns("few x values, many y values", 5000, seven_levels, continuous);
  // 7919 has no common factor with 4096, nor 104729 with 4097, so the remainders run through each
  // possible value before repeating. The 5000 rows therefore hold exactly 4096 distinct x values
  // and 4097 distinct y values, and the rows left over produce ties.
  columns(
      "at the table's limit and one past it", 5000,
      [](std::size_t i) { return static_cast<double>((i * 7919) % 4096); },
      [](std::size_t i) { return static_cast<double>((i * 104729) % 4097) - 2000.5; });
  // The same counts with the variables exchanged. The factor -0.5 reverses the order of y and
  // turns its zero into -0.
  columns(
      "one past the limit against the limit", 5000,
      [](std::size_t i) { return static_cast<double>((i * 104729) % 4097); },
      [](std::size_t i) { return static_cast<double>((i * 7919) % 4096) * -0.5; });
  return out;
}

constexpr tarpo_rank_method kMethods[] = {TARPO_KENDALL_TAU_B, TARPO_KENDALL_TAU_A,
                                          TARPO_SPEARMAN_RHO};

// Long double sums: 1e-14 is the promise against SciPy and R, which round too.
TEST(Correlation, MatchesTheDefinitionsOnTiedAndUntiedSamples) {
  for (const Sample& s : samples()) {
    for (tarpo_rank_method method : kMethods) {
      SCOPED_TRACE(std::string(s.name) + " method " + std::to_string(method));
      const double expected = direct(method, s.x, s.y);
      const double got = api(method, s.x, s.y);
      // NaN needs its own branch, because EXPECT_NEAR fails when both values are NaN.
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_NEAR(got, expected, 1e-14);
      }
    }
  }
}

TEST(Correlation, NaNAnywhereGivesNaN) {
  for (tarpo_rank_method method : kMethods) {
    EXPECT_TRUE(std::isnan(api(method, {1, 2, kNaN, 4}, {1, 2, 3, 4})));
    EXPECT_TRUE(std::isnan(api(method, {1, 2, 3, 4}, {1, 2, 3, kNaN})));
  }
}

TEST(Correlation, AVariableAgainstItselfIsExactlyOne) {
  // Sample 2 has three levels in x over 900 rows, so many of its pairs are tied; without ties
  // tau-a would be 1 as well.
  const std::vector<double> x = samples()[2].x;
  EXPECT_EQ(api(TARPO_KENDALL_TAU_B, x, x), 1.0);
  EXPECT_EQ(api(TARPO_SPEARMAN_RHO, x, x), 1.0);
  EXPECT_LT(api(TARPO_KENDALL_TAU_A, x, x), 1.0);  // tau-a counts tied pairs as neither
}

// Columns: two tied, one untied, one with a NaN, one constant.
TEST(CorrelationMatrix, EqualsThePairwiseCallsForEveryThreadCount) {
  const auto s = samples();
  const std::int64_t n = 700;
  // Sample 0 gives two columns and sample 1 a five-level column and its partner. The five-level
  // column then comes again to receive the NaN, and the constant one is last.
  std::vector<std::vector<double>> columns = {s[0].x, s[0].y, s[1].x,
                                              s[1].y, s[1].x, std::vector<double>(n, 2.5)};
  // Cuts the 800 rows of sample 1 down to 700; the other columns have that length already.
  for (auto& c : columns) c.resize(n, 0.5);
  columns[4][10] = kNaN;
  const auto p = static_cast<std::int64_t>(columns.size());
  std::vector<double> data;
  // The matrix is stored column after column, so row i of column j is at i + j * n.
  for (const auto& c : columns) data.insert(data.end(), c.begin(), c.end());
  for (tarpo_rank_method method : kMethods) {
    std::vector<double> first;
    for (int threads : {1, 2, 0}) {
      SCOPED_TRACE(std::to_string(method) + " threads " + std::to_string(threads));
      std::vector<double> result(p * p, -7);
      const tarpo_run_options options = tarpo_test::threads(threads);
      ASSERT_EQ(tarpo_correlation_matrix(method, n, p, data.data(), result.data(), &options),
                TARPO_OK);
      // The first thread count is compared with the pairwise calls, and the later ones with the
      // first result. The outcome may therefore not depend on how the work was divided.
      if (first.empty()) {
        first = result;
        for (std::int64_t i = 0; i < p; ++i) {
          for (std::int64_t j = 0; j < p; ++j) {
            const double pairwise = api(method, columns[i], columns[j]);
            const double entry = result[i + j * p];
            // Compared as bytes because the NaN and constant columns give NaN entries, which ==
            // would reject. The loops cover both triangles and the diagonal.
            EXPECT_TRUE(std::memcmp(&pairwise, &entry, sizeof entry) == 0)
                << i << "," << j << ": " << entry << " vs " << pairwise;
          }
        }
      } else {
        EXPECT_EQ(std::memcmp(first.data(), result.data(), result.size() * sizeof(double)), 0);
      }
    }
  }
}

class CorrelationArguments : public tarpo_test::Recorded_messages {};

TEST_F(CorrelationArguments, AreRejectedByNameWithNothingWritten) {
  const double x[3] = {1, 2, 3};
  double r = -7;
  double m[4] = {-7, -7, -7, -7};
  const tarpo_run_options bad_threads = tarpo_test::threads(-2);
  const int method = 3;
  // The calls run in the order written, and the expected messages follow it. The size 4294967296
  // is one above the limit and must be refused before x is read, since x holds three values. In
  // the overlap case m serves as both data and result.
  const tarpo_status statuses[] = {
      tarpo_correlation(method, 3, x, x, &r, nullptr),
      tarpo_correlation(TARPO_SPEARMAN_RHO, -1, x, x, &r, nullptr),
      tarpo_correlation(TARPO_SPEARMAN_RHO, 4294967296, x, x, &r, nullptr),
      tarpo_correlation(TARPO_SPEARMAN_RHO, 3, nullptr, x, &r, nullptr),
      tarpo_correlation(TARPO_SPEARMAN_RHO, 3, x, x, nullptr, nullptr),
      tarpo_correlation(TARPO_SPEARMAN_RHO, 3, x, x, &r, &bad_threads),
      tarpo_correlation_matrix(TARPO_KENDALL_TAU_B, 3, -1, x, m, nullptr),
      tarpo_correlation_matrix(TARPO_KENDALL_TAU_B, 1, 2, m, m, nullptr),
      tarpo_correlation_matrix(TARPO_KENDALL_TAU_B, 3, 1, nullptr, m, nullptr),
  };
  for (tarpo_status s : statuses) EXPECT_EQ(s, TARPO_INVALID_ARGUMENT);
  const std::vector<std::string> expected = {
      "tarpo_correlation: method must be TARPO_KENDALL_TAU_B, TARPO_KENDALL_TAU_A or "
      "TARPO_SPEARMAN_RHO",
      "tarpo_correlation: n must be at least 0",
      "tarpo_correlation: n must be at most 4294967295",
      "tarpo_correlation: x must not be NULL",
      "tarpo_correlation: result must not be NULL",
      "tarpo_correlation: options->threads must be at least 0",
      "tarpo_correlation_matrix: p must be at least 0",
      "tarpo_correlation_matrix: result must not overlap data",
      "tarpo_correlation_matrix: data must not be NULL",
  };
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(r, -7);
  for (double v : m) EXPECT_EQ(v, -7);
}

// A nonzero return asks the library to stop, so the first progress report ends the run.
int stop_now(double, void*) { return 1; }

TEST(Correlation, StopsInsideALongPairWithTheResultUntouched) {
  // With a single pair there is no boundary between pairs at which to stop, so the callback has to
  // be consulted within the work on these three million rows.
  std::vector<double> x(3000000), y(3000000);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> uniform;
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = uniform(random);
    y[i] = uniform(random) + x[i];
  }
  tarpo_run_options options = tarpo_test::threads(1);
  options.progress = stop_now;
  double r = -7;
  EXPECT_EQ(tarpo_correlation(TARPO_KENDALL_TAU_B, static_cast<std::int64_t>(x.size()), x.data(),
                              y.data(), &r, &options),
            TARPO_STOPPED);
  // A stopped call must not leave a partial value behind.
  EXPECT_EQ(r, -7);
}

}  // namespace
