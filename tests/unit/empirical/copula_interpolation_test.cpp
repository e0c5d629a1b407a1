#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tarpo.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUntouched = -42.0;

struct Grid {
  std::vector<double> x, y;
  std::vector<int> index;
  int size() const { return static_cast<int>(x.size()); }
};

// The five-line sample: both coordinates 0, 0.2, 0.4, 0.6, 1.0, yIndex the identity.
Grid five_lines() {
  const std::vector<double> lines = {0.0, 0.2, 0.4, 0.6, 1.0};
  return {lines, lines, {0, 1, 2, 3, 4}};
}

struct Result {
  std::vector<double> out;
  std::string err;
};

Result interpolate(const Grid& g, const std::vector<double>& u, const std::vector<double>& v) {
  Result run{std::vector<double>(u.size(), kUntouched), ""};
  const int k = g.size();
  const int m = static_cast<int>(u.size());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  interpcopR(g.x.data(), g.y.data(), g.index.data(), &k, u.data(), v.data(), &m, run.out.data());
  run.err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  return run;
}

// Rounding of h = 1/3 and of the weights: a few units in the last place.
constexpr double kTolerance = 1e-15;

TEST(Interpcop, CasesOfTheFiveLineSample) {
  const struct {
    double u, v, expected;
  } cases[] = {
      {0.5, 0.5, 5.0 / 12.0},   // interior; position 2, on the cell's upper lines, counts at c11
      {1.0, 1.0, 1.0},          // interior, all four counts 3
      {1.34, 0.5, 0.5},         // right edge: lo 1, up 2
      {0.5, 1.34, 0.5},         // top edge
      {1.34, 1.34, 1.0 / 3.0},  // corner: h
      {0.0, 0.0, 0.0},          // nothing examined
      {0.1, 0.9, 0.1},          // I = 0, J = 2: point 1 lies between x lines 0 and 1
  };
  std::vector<double> u, v;
  for (const auto& c : cases) {
    u.push_back(c.u);
    v.push_back(c.v);
  }
  const Result run = interpolate(five_lines(), u, v);
  EXPECT_EQ(run.err, "");
  for (std::size_t k = 0; k < u.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(run.out[k], cases[k].expected, kTolerance);
  }
  EXPECT_EQ(run.out[4], 1.0 / 3.0);  // the corner is h itself
}

TEST(Interpcop, QueriesOutsideTheGridAreReportedAndGetNaN) {
  const Result run = interpolate(five_lines(), {-0.2, 0.5, 2.0, kNaN, 1e12, 0.5},
                                 {0.5, -1e-300, 0.5, 0.5, 0.5, 0.5});
  EXPECT_EQ(run.err,
            "Problem in I and J: I -1   J 1  "
            "Problem in I and J: I 1   J -1  "
            "Problem in I and J: I 6   J 1  "
            "Problem in I and J: I -2147483648   J 1  "
            "Problem in I and J: I -2147483648   J 1  ");
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(std::isnan(run.out[k])) << k;
  EXPECT_NEAR(run.out[5], 5.0 / 12.0, kTolerance);  // the next query goes on as usual
}

// A yIndex entry outside 0..K-1 spoils only the queries that read it.
TEST(Interpcop, BadIndexEntriesGiveNaNWhereTheyAreRead) {
  for (const int bad : {-1, 5, 1 << 30}) {
    SCOPED_TRACE(bad);
    Grid g = five_lines();
    g.index[2] = bad;
    const Result run = interpolate(g, {0.2, 0.5, 1.34, 0.8, 1.34}, {0.2, 0.5, 0.5, 1.34, 1.34});
    EXPECT_EQ(run.err, "");
    EXPECT_NEAR(run.out[0], 0.12, kTolerance);  // I = J = 0: only position 1 examined
    EXPECT_TRUE(std::isnan(run.out[1]));        // interior, reaches position 2
    EXPECT_TRUE(std::isnan(run.out[2]));        // right edge
    EXPECT_FALSE(std::isnan(run.out[3]));       // top edge reads no yIndex
    EXPECT_EQ(run.out[4], 1.0 / 3.0);           // corner reads nothing
  }
}

TEST(Interpcop, TinyGridsGiveNaNAndReadNothing) {
  const std::vector<double> u = {0.5, -3.0};
  for (const int k : {2, 1, 0, -7}) {
    SCOPED_TRACE(k);
    std::vector<double> out(2, kUntouched);
    const int m = 2;
    testing::internal::CaptureStderr();
    interpcopR(nullptr, nullptr, nullptr, &k, u.data(), u.data(), &m, out.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
  }
}

TEST(Interpcop, NoQueriesWriteNothing) {
  const Grid g = five_lines();
  const int k = g.size();
  for (const int m : {0, -1}) {
    interpcopR(g.x.data(), g.y.data(), g.index.data(), &k, nullptr, nullptr, &m, nullptr);
  }
}

// A NaN grid line fails "y <= line" but passes its negation, so the points
// count in the row above: point 1 at c01 and c11, point 2 at c11 alone.
TEST(Interpcop, NegatedTestsHoldForNaN) {
  Grid g = five_lines();
  g.y[1] = kNaN;
  g.index[1] = 2;  // point 1 sits at (0.2, 0.4), point 2 at (0.4, 0.4)
  const Result run = interpolate(g, {0.5}, {0.5});
  EXPECT_NEAR(run.out[0], 0.25, kTolerance);
}

// With line I + 1 below line I, a point at or below line I still counts at
// the upper nodes: the table's rows, not the geometry, decide.
TEST(Interpcop, DescendingLinesFollowTheCountingTable) {
  Grid g = five_lines();
  g.x[2] = 0.1;
  g.y[2] = 0.1;
  const Result run = interpolate(g, {0.5, 1.34, 0.5}, {0.5, 0.5, 1.34});
  EXPECT_NEAR(run.out[0], 2.0 / 3.0, kTolerance);  // interior: all four counts 2
  EXPECT_NEAR(run.out[1], 2.0 / 3.0, kTolerance);  // right edge: lo = up = 2
  EXPECT_NEAR(run.out[2], 2.0 / 3.0, kTolerance);  // top edge: lo = up = 2
}

// The bilinear interpolation of node values count / N, each count taken by
// brute force over sample positions 1..limit(I, J); edges and corner along
// one line.
template <class Limit>
double bilinear_oracle(const Grid& g, double u, double v, Limit limit) {
  const int k = g.size();
  const double n = k - 2.0;
  const double h = 1.0 / n;
  const int i = static_cast<int>(std::floor(u * n));
  const int j = static_cast<int>(std::floor(v * n));
  const int last = limit(i, j);
  const auto count = [&](int p, int q) {  // p or q == -1: that coordinate is free
    int c = 0;
    for (int pos = 1; pos <= last; ++pos) {
      const bool x_ok = p < 0 || g.x[pos] <= g.x[p];
      const bool y_ok = q < 0 || g.y[g.index[pos]] <= g.y[q];
      c += x_ok && y_ok;
    }
    return c / n;
  };
  const double t = (u - h * i) / h;
  const double s = (v - h * j) / h;
  if (i == k - 1 && j == k - 1) return h;
  if (i == k - 1) return (1 - s) * count(-1, j) + s * count(-1, j + 1);
  if (j == k - 1) return (1 - t) * count(i, -1) + t * count(i + 1, -1);
  return (1 - t) * (1 - s) * count(i, j) + t * (1 - s) * count(i + 1, j) +
         (1 - t) * s * count(i, j + 1) + t * s * count(i + 1, j + 1);
}

// The true node counts: every sample point is looked at.
double true_interpolation(const Grid& g, double u, double v) {
  return bilinear_oracle(g, u, v, [&](int, int) { return g.size() - 1; });
}

// The count over the examined positions alone; with tied coordinates a point
// beyond them can still lie on a node's lines.
double examined_interpolation(const Grid& g, double u, double v) {
  return bilinear_oracle(g, u, v,
                         [&](int i, int j) { return std::min(std::max(i, j) + 1, g.size() - 1); });
}

// Grid lines 0..K-1 on both axes, the points at positions 1..K-1 given by
// their second coordinates: point j is (j, second[j - 1]).
Grid ordinal_grid(const std::vector<int>& second) {
  Grid g{{0.0}, {0.0}, {0}};
  for (std::size_t j = 0; j < second.size(); ++j) {
    g.x.push_back(j + 1.0);
    g.y.push_back(j + 1.0);
    g.index.push_back(second[j]);
  }
  return g;
}

std::vector<int> identity(int points) {
  std::vector<int> ranks(points);
  std::iota(ranks.begin(), ranks.end(), 1);
  return ranks;
}

// The point on a cell's upper lines belongs to its upper nodes: without it
// the value jumps across node lines and depends on which variable is first.
TEST(Interpcop, UpperNodesCountThePointOnTheirLines) {
  const double just_below_one = 1.0 - 0x1p-53;
  const struct {
    std::vector<int> second;
    double u, v, expected;
  } cases[] = {
      {identity(3), 0.75, 0.75, 0.625},  // nodes 0.5, 0.5, 0.5, 1
      {identity(2), 1.0, 1.0, 1.0},      // K = 3: node (1, 1)
      {identity(2), just_below_one, just_below_one, just_below_one * just_below_one},
      {identity(101), 0.29, 0.29, 0.29},  // 0.29 * 100 rounds down to 28.999...
      {identity(101), 0.57, 0.58, 0.57},
      // x = (1, 2, 3), y = (2, 1, 3) with a last line above the sample, and
      // the same sample with the variables swapped: the same table transposed.
      {{2, 1, 3, 4}, 0.6, 0.4, 1.0 / 3.0},
      {{2, 1, 3, 4}, 0.4, 0.6, 1.0 / 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "K " << c.second.size() + 1 << " (" << c.u << ", " << c.v << ")");
    const Grid g = ordinal_grid(c.second);
    const Result run = interpolate(g, {c.u}, {c.v});
    EXPECT_EQ(run.err, "");
    // The weights h(I + 1) - u cancel to a few ulp of u, scaled up by N = 100.
    EXPECT_NEAR(run.out[0], c.expected, 1e-14);
    EXPECT_NEAR(run.out[0], true_interpolation(g, c.u, c.v), 1e-14);
  }
}

Grid random_sample(int points, bool ties, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> level(1, 6);
  Grid g{{0.0}, {0.0}, {0}};
  std::vector<double> x(points), y(points);
  for (int p = 0; p < points; ++p) {
    x[p] = ties ? level(random) / 6.0 : unit(random);
    y[p] = ties ? level(random) / 6.0 : 0.5 * x[p] + 0.5 * unit(random);
  }
  std::vector<int> by_x(points), by_y(points);
  std::iota(by_x.begin(), by_x.end(), 0);
  std::iota(by_y.begin(), by_y.end(), 0);
  std::sort(by_x.begin(), by_x.end(), [&](int a, int b) { return x[a] < x[b]; });
  std::sort(by_y.begin(), by_y.end(), [&](int a, int b) { return y[a] < y[b]; });
  std::vector<int> y_position(points);
  for (int r = 0; r < points; ++r) y_position[by_y[r]] = r + 1;
  for (int r = 0; r < points; ++r) {
    g.x.push_back(x[by_x[r]]);
    g.y.push_back(y[by_y[r]]);
    g.index.push_back(y_position[by_x[r]]);
  }
  return g;
}

TEST(Interpcop, EqualsBilinearInterpolationOfBruteForceCounts) {
  std::mt19937_64 random(3);
  for (const int points : {2, 3, 10, 57}) {
    for (const bool ties : {false, true}) {
      const Grid g = random_sample(points, ties, random);
      const double n = g.size() - 2.0;
      std::uniform_real_distribution<double> query(0.0, (g.size() - 1) / n + 0.999 / n);
      std::uniform_int_distribution<int> node(0, g.size() - 1);
      std::vector<double> u, v;
      for (int q = 0; q < 200; ++q) {
        u.push_back(query(random));
        v.push_back(query(random));
      }
      // On the nodes and just below them, where u * N rounds either way.
      for (int q = 0; q < 100; ++q) {
        const double on_u = node(random) / n, on_v = node(random) / n;
        u.push_back(on_u);
        v.push_back(on_v);
        u.push_back(std::nextafter(on_u, 0.0));
        v.push_back(std::nextafter(on_v, 0.0));
      }
      const Result run = interpolate(g, u, v);
      ASSERT_EQ(run.err, "");
      for (std::size_t q = 0; q < u.size(); ++q) {
        SCOPED_TRACE(testing::Message() << "points " << points << " ties " << ties << " query ("
                                        << u[q] << ", " << v[q] << ")");
        const double expected =
            ties ? examined_interpolation(g, u[q], v[q]) : true_interpolation(g, u[q], v[q]);
        ASSERT_NEAR(run.out[q], expected, 1e-12);
      }
    }
  }
}

}  // namespace
