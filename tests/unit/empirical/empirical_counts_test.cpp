#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "common/whole_part.h"
#include "empirical/empirical_counts_vector.h"
#include "tarpo.h"

namespace {

constexpr int kUntouched = -7;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs empirfunc on a stepIndex preset to kUntouched; returns it and the console text.
std::vector<int> place(const std::vector<double>& values, const std::vector<double>& sample,
                       std::string* console = nullptr) {
  std::vector<int> steps(values.size(), kUntouched);
  const int n_values = static_cast<int>(values.size());
  const int n_sample = static_cast<int>(sample.size());
  testing::internal::CaptureStdout();
  empirfunc(values.data(), sample.data(), &n_values, &n_sample, steps.data());
  const std::string text = testing::internal::GetCapturedStdout();
  if (console) *console = text;
  return steps;
}

TEST(WholePart, RoundsDownOrGivesTheLowestInteger) {
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  const struct {
    double x;
    std::int32_t expected;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},
      {-0.5, -1},
      {-3.0, -3},
      {2147483647.9, 2147483647},
      {2147483648.0, kLowest},
      {-2147483648.0, kLowest},
      {-2147483647.5, kLowest},
      {-2147483648.5, kLowest},
      {1e300, kLowest},
      {kNaN, kLowest},
      {kInf, kLowest},
      {-kInf, kLowest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(tarpo::common::whole_part(c.x), c.expected);
  }
}

TEST(Empirfunc, WalksUntilEitherArrayIsUsedUp) {
  const int u = kUntouched;
  const struct {
    std::vector<double> values, sample;
    std::vector<int> expected;
  } cases[] = {
      {{0.1, 0.2, 0.3}, {0.15, 0.25, 0.35, 0.45}, {0, 1, 2}},
      {{0.1, 0.2, 0.3}, {0.2, 0.2, 0.2}, {0, u, u}},   // ties are not greater
      {{-5.0, 0.3}, {0.0, 1.0}, {0, 1}},               // below every element
      {{0.5, 1.0, 2.0}, {0.0, 1.0}, {1, u, u}},        // at the largest and after
      {{0.5, kNaN, 0.1}, {0.0, 1.0, 2.0}, {1, u, u}},  // a NaN value stops the walk
      {{0.5, 1.5}, {0.0, kNaN, 1.0, 2.0}, {2, 3}},     // a NaN element places nothing
      {{0.5}, {1.0, 0.0}, {0}},                        // unsorted: the walk's result
      {{3.0, 0.5}, {1.0, 4.0, 0.0}, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place(c.values, c.sample), c.expected);
  }
}

TEST(Empirfunc, WritesItsLineAndNothingElseForEmptySizes) {
  std::string console;
  EXPECT_EQ(place({0.1, 0.2}, {}, &console), (std::vector<int>{kUntouched, kUntouched}));
  EXPECT_EQ(console, "Total length of the array  0\n");
  EXPECT_EQ(place({}, {0.1, 0.2, 0.3}, &console), std::vector<int>{});
  EXPECT_EQ(console, "Total length of the array  3\n");

  const double value = 0.0;
  int step = kUntouched;
  const int n_values = -1;
  const int n_sample = -4;
  testing::internal::CaptureStdout();
  empirfunc(&value, &value, &n_values, &n_sample, &step);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Total length of the array  -4\n");
  EXPECT_EQ(step, kUntouched);
}

// For ascending inputs, stepIndex[i] is the count of sample elements at or
// below values[i] wherever that count is below the sample size.
TEST(Empirfunc, CountsSampleElementsAtOrBelowEachValue) {
  std::mt19937_64 random(5);
  for (int round = 0; round < 50; ++round) {
    std::uniform_int_distribution<int> size(1, 300);
    std::uniform_int_distribution<int> level(0, 40);  // coarse levels make many ties
    std::vector<double> values(size(random));
    std::vector<double> sample(size(random));
    for (double& v : values) v = level(random) / 4.0;
    for (double& s : sample) s = level(random) / 4.0;
    std::sort(values.begin(), values.end());
    std::sort(sample.begin(), sample.end());
    const std::vector<int> steps = place(values, sample);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto count = std::upper_bound(sample.begin(), sample.end(), values[i]) - sample.begin();
      const int expected =
          count < static_cast<long>(sample.size()) ? static_cast<int>(count) : kUntouched;
      ASSERT_EQ(steps[i], expected) << "round " << round << ", value " << i;
    }
  }
}

std::vector<int> cumulate(int n, const std::vector<int>& cells, std::string* console = nullptr) {
  std::vector<int> cum(cells.size(), kUntouched);
  std::vector<int> input = cells;
  testing::internal::CaptureStdout();
  empircop(&n, input.data(), cum.data());
  const std::string text = testing::internal::GetCapturedStdout();
  if (console) *console = text;
  EXPECT_EQ(input, cells);
  return cum;
}

TEST(Empircop, SmallTables) {
  std::string console;
  EXPECT_EQ(cumulate(2, {1, 2, 3, 4}, &console), (std::vector<int>{1, 3, 4, 10}));
  EXPECT_EQ(console, "Total length of the array  2\n");
  EXPECT_EQ(cumulate(1, {-5}), std::vector<int>{-5});
  EXPECT_EQ(cumulate(0, {9}, &console), std::vector<int>{kUntouched});
  EXPECT_EQ(console, "Total length of the array  0\n");
  EXPECT_EQ(cumulate(-3, {9}, &console), std::vector<int>{kUntouched});
  EXPECT_EQ(console, "Total length of the array  -3\n");
  EXPECT_EQ(cumulate(3, {1, 0, 0, 0, 1, 0, 0, 0, 1}),
            (std::vector<int>{1, 1, 1, 1, 2, 2, 1, 2, 3}));
}

TEST(Empircop, AllOnesGiveTheProductOfTheIndices) {
  const int n = 7;
  const std::vector<int> cum = cumulate(n, std::vector<int>(n * n, 1));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) EXPECT_EQ(cum[r * n + c], (r + 1) * (c + 1));
  }
}

// Brute-force sums taken modulo 2^32: large and negative cells wrap exactly
// as 32-bit two's-complement sums do.
TEST(Empircop, EqualsBruteForceSumsModulo32Bits) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> any(std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max());
  std::uniform_int_distribution<int> small(0, 5);
  for (const int n : {2, 3, 9, 40}) {
    for (const bool wide : {false, true}) {
      std::vector<int> cells(n * n);
      for (int& cell : cells) cell = wide ? any(random) : small(random);
      const std::vector<int> cum = cumulate(n, cells);
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
          std::int64_t sum = 0;
          for (int r2 = 0; r2 <= r; ++r2) {
            for (int c2 = 0; c2 <= c; ++c2) sum += cells[r2 * n + c2];
          }
          const auto wrapped = static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum));
          ASSERT_EQ(static_cast<std::uint32_t>(cum[r * n + c]), wrapped)
              << "n " << n << " at " << r << ", " << c;
        }
      }
    }
  }
}

TEST(Empircop, WrapsAtTheTopOfTheRange) {
  const int max = std::numeric_limits<int>::max();
  const int min = std::numeric_limits<int>::min();
  EXPECT_EQ(cumulate(2, {max, 1, 1, 0}), (std::vector<int>{max, min, min, min + 1}));
  EXPECT_EQ(cumulate(2, {min, -1, 0, 0}), (std::vector<int>{min, max, min, max}));
}

}  // namespace

namespace {

// The walk exactly as the routine defines it, one sample element at a time.
std::vector<int> plain_walk(const std::vector<double>& values, const std::vector<double>& sample) {
  std::vector<int> steps(values.size(), kUntouched);
  std::size_t i = 0;
  for (std::size_t j = 0; j < sample.size() && i < values.size(); ++j) {
    while (i < values.size() && sample[j] > values[i]) steps[i++] = static_cast<int>(j);
  }
  return steps;
}

// Large inputs take the chunked, lockstep walks; every way the checked path
// can end (the sample used up mid-chunk, a NaN or a descent in either array
// at a chunk's edge or deep inside) must give the plain walk's entries,
// untouched ones included.
TEST(Empirfunc, BlockWalksEqualThePlainWalk) {
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto sorted = [&](std::size_t n, double lo, double hi) {
    std::vector<double> v(n);
    for (double& x : v) x = lo + (hi - lo) * unit(random);
    std::sort(v.begin(), v.end());
    return v;
  };
  struct Case {
    const char* name;
    std::vector<double> values, sample;
  };
  std::vector<Case> cases = {
      {"equal densities", sorted(20000, 0, 1), sorted(20000, 0, 1)},
      {"dense values", sorted(50000, 0.4, 0.6), sorted(3000, 0, 1)},
      {"dense sample", sorted(3000, 0, 1), sorted(50000, 0, 1)},
      {"sample used up early", sorted(20000, 0, 1), sorted(20000, 0, 0.3)},
      {"values beyond the sample", sorted(20000, 2, 3), sorted(5000, 0, 1)},
      {"values below the sample", sorted(20000, -3, -2), sorted(5000, 0, 1)},
      {"one sample element", sorted(10000, 0, 1), {0.5}},
      {"one value", {0.25}, sorted(10000, 0, 1)},
  };
  // Coarse levels: long runs of ties in both arrays.
  std::vector<double> tied_values = sorted(30000, 0, 1);
  std::vector<double> tied_sample = sorted(30000, 0, 1);
  for (double& v : tied_values) v = std::floor(v * 16) / 16;
  for (double& s : tied_sample) s = std::floor(s * 16) / 16;
  cases.push_back({"ties", tied_values, tied_sample});
  // Runs of ties about as long as one look at the sample (eight elements)
  // and as the window of a step of eight values (sixteen), with values on
  // the tied levels and between them.
  for (const int run : {7, 8, 15, 16, 17}) {
    Case runs{"tie runs", {}, {}};
    for (int level = 0; level < 3000; ++level) {
      for (int r = 0; r < run; ++r) runs.sample.push_back(level);
      runs.values.insert(runs.values.end(), {level - 0.5, level - 0.5, double(level)});
    }
    cases.push_back(runs);
  }
  cases.push_back({"much denser sample", sorted(2000, 0, 1), sorted(200000, 0, 1)});
  // Breaks of the sorted order at and beside the chunk edges, and deep in.
  for (const std::size_t at :
       {std::size_t{1}, std::size_t{2047}, std::size_t{2048}, std::size_t{5000}, std::size_t{8191},
        std::size_t{8192}, std::size_t{19999}}) {
    Case nan_value{"NaN value", sorted(20000, 0, 1), sorted(20000, 0, 1)};
    nan_value.values[at] = kNaN;
    Case nan_sample{"NaN sample element", sorted(20000, 0, 1), sorted(20000, 0, 1)};
    nan_sample.sample[at] = kNaN;
    Case descent{"descending value", sorted(20000, 0, 1), sorted(20000, 0, 1)};
    descent.values[at] = descent.values[at - 1] - 0.25;
    Case sample_descent{"descending sample", sorted(20000, 0, 1), sorted(20000, 0, 1)};
    sample_descent.sample[at] = -1.0;
    cases.insert(cases.end(), {nan_value, nan_sample, descent, sample_descent});
  }
  Case first_nan{"NaN first value", sorted(9000, 0, 1), sorted(9000, 0, 1)};
  first_nan.values[0] = kNaN;
  cases.push_back(first_nan);
  Case infinities{"infinite ends", sorted(9000, 0, 1), sorted(9000, 0, 1)};
  infinities.values.front() = -kInf;
  infinities.sample.back() = kInf;
  cases.push_back(infinities);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(place(c.values, c.sample), plain_walk(c.values, c.sample));
  }
}

// The quads of the row sums against the recurrence as written, in 32-bit
// wrapping arithmetic, for every row length modulo eight.
TEST(Empircop, QuadRowSumsEqualTheThreeSweeps) {
  std::mt19937_64 random(37);
  std::uniform_int_distribution<int> any(std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max());
  for (int n = 1; n <= 19; ++n) {
    std::vector<int> cells(static_cast<std::size_t>(n) * n);
    for (int& cell : cells) cell = any(random);
    std::vector<std::uint32_t> cum(cells.size());
    const auto cell = [&](int r, int c) { return static_cast<std::uint32_t>(cells[r * n + c]); };
    cum[0] = cell(0, 0);
    for (int c = 1; c < n; ++c) cum[c] = cell(0, c) + cum[c - 1];
    for (int r = 1; r < n; ++r) cum[r * n] = cell(r, 0) + cum[(r - 1) * n];
    for (int r = 1; r < n; ++r) {
      for (int c = 1; c < n; ++c) {
        cum[r * n + c] =
            cum[(r - 1) * n + c] + cum[r * n + c - 1] + cell(r, c) - cum[(r - 1) * n + c - 1];
      }
    }
    const std::vector<int> got = cumulate(n, cells);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      ASSERT_EQ(static_cast<std::uint32_t>(got[k]), cum[k]) << "n " << n << " at " << k;
    }
  }
}

}  // namespace

namespace {

bool runs_avx512() {
  if (tarpo::common::processor_runs(tarpo::common::VectorTarget::kAvx512)) return true;
  std::printf("[  SKIPPED ] this processor does not run the AVX-512 walks\n");
  return false;
}

// The vector walks on their own, over sub-ranges that start and end inside
// both arrays: short ranges walk alone, long ones in blocks, and no entry
// outside [begin, end) is written.
TEST(Empirfunc, VectorWalksPlaceExactlyTheirRange) {
  using tarpo::common::VectorTarget;
  struct Variant {
    const char* name;
    VectorTarget target;
    decltype(&tarpo::empirical::avx512::place_sorted) place_sorted;
  };
  const Variant variants[] = {
      {"AVX2", VectorTarget::kAvx2, tarpo::empirical::avx2::place_sorted},
      {"AVX-512", VectorTarget::kAvx512, tarpo::empirical::avx512::place_sorted}};
  for (const Variant& variant : variants) {
    if (!tarpo::common::processor_runs(variant.target)) {
      std::printf("[  SKIPPED ] this processor does not run the %s walks\n", variant.name);
      continue;
    }
    SCOPED_TRACE(variant.name);
    std::mt19937_64 random(43);
    std::uniform_int_distribution<int> level(0, 600);
    for (const std::size_t n_values : {std::size_t{40}, std::size_t{700}, std::size_t{9000}}) {
      for (const std::size_t n_sample : {std::size_t{30}, std::size_t{5000}, std::size_t{60000}}) {
        SCOPED_TRACE(testing::Message() << n_values << " values, " << n_sample << " elements");
        std::vector<double> values(n_values);
        std::vector<double> sample(n_sample);
        for (double& v : values) v = level(random) / 2.0;
        for (double& x : sample) x = level(random) / 2.0;
        std::sort(values.begin(), values.end());
        std::sort(sample.begin(), sample.end());
        sample.push_back(1e9);  // exceeds every value
        const std::vector<int> expected = plain_walk(values, sample);
        const auto hi = static_cast<std::ptrdiff_t>(sample.size());
        // Past hi, elements a look that strayed there would count.
        sample.insert(sample.end(), 24, -1e300);
        const std::ptrdiff_t begin = static_cast<std::ptrdiff_t>(n_values / 5);
        const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(n_values) - 3;
        const std::ptrdiff_t j = begin > 0 ? expected[begin - 1] : 0;
        std::vector<int> steps(n_values, kUntouched);
        variant.place_sorted(values.data(), begin, end, sample.data(), j, hi, steps.data());
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(n_values); ++i) {
          ASSERT_EQ(steps[i], i >= begin && i < end ? expected[i] : kUntouched) << "value " << i;
        }
      }
    }
  }
}

// A descent or a NaN anywhere in the pairs, at every position modulo the
// vector width, against the pairwise test.
TEST(Empirfunc, VectorOrderCheckFindsEveryBreak) {
  if (!runs_avx512()) return;
  std::vector<double> a(45);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = std::floor(k / 3.0);  // ties ascend
  EXPECT_TRUE(tarpo::empirical::avx512::pairs_ascend(a.data(), 1, 45));
  for (const double odd : {kNaN, -1.0}) {
    for (std::ptrdiff_t at = 0; at < 45; ++at) {
      std::vector<double> broken = a;
      broken[at] = odd;
      for (const std::ptrdiff_t from : {1, 5, 9}) {
        for (const std::ptrdiff_t end : {std::ptrdiff_t{20}, std::ptrdiff_t{45}}) {
          bool expected = true;
          for (std::ptrdiff_t k = from; k < end; ++k) expected &= broken[k - 1] <= broken[k];
          ASSERT_EQ(tarpo::empirical::avx512::pairs_ascend(broken.data(), from, end), expected)
              << odd << " at " << at << ", pairs " << from << " to " << end;
        }
      }
    }
  }
}

// The vector row on its own, for every length modulo sixteen: over a row
// above held apart or in the output itself, streamed or not.
TEST(Empircop, VectorRowsAddThePrefixToTheRowAbove) {
  if (!runs_avx512()) return;
  std::mt19937_64 random(53);
  std::uniform_int_distribution<int> any(std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max());
  for (std::size_t n = 1; n <= 40; ++n) {
    std::vector<int> cells(n);
    std::vector<int> above(n);
    for (int& c : cells) c = any(random);
    for (int& a : above) a = any(random);
    std::vector<std::uint32_t> expected(n);
    std::uint32_t sum = 0;
    for (std::size_t c = 0; c < n; ++c) {
      sum += static_cast<std::uint32_t>(cells[c]);
      expected[c] = sum + static_cast<std::uint32_t>(above[c]);
    }
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << "n " << n << (in_place ? ", in place" : ""));
      std::vector<int> row = in_place ? above : std::vector<int>(n + 1, kUntouched);
      alignas(16) int streamed[48];
      std::fill(std::begin(streamed), std::end(streamed), kUntouched);
      tarpo::empirical::avx512::cumulate_row(n, cells.data(), in_place ? row.data() : above.data(),
                                             row.data(), n % 4 == 0 ? streamed : nullptr);
      for (std::size_t c = 0; c < n; ++c) {
        ASSERT_EQ(static_cast<std::uint32_t>(row[c]), expected[c]) << "at " << c;
        if (n % 4 == 0) {
          ASSERT_EQ(static_cast<std::uint32_t>(streamed[c]), expected[c]);
        }
      }
      if (!in_place) {
        EXPECT_EQ(row[n], kUntouched);
      }
      EXPECT_EQ(streamed[n], kUntouched);
    }
  }
}

// Tables large enough to be streamed past the caches, with a row length
// that ends on a half block of eight, and an output a step off its
// alignment (which is not streamed): all the three-sweep recurrence modulo
// 2^32.
TEST(Empircop, StreamedTablesEqualTheThreeSweeps) {
  std::mt19937_64 random(47);
  std::uniform_int_distribution<int> any(std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max());
  for (const int n : {1024, 1028}) {
    const auto size = static_cast<std::size_t>(n) * n;
    std::vector<int> cells(size);
    for (int& cell : cells) cell = any(random);
    std::vector<std::uint32_t> expected(size);
    const auto cell = [&](int r, int c) { return static_cast<std::uint32_t>(cells[r * n + c]); };
    expected[0] = cell(0, 0);
    for (int c = 1; c < n; ++c) expected[c] = cell(0, c) + expected[c - 1];
    for (int r = 1; r < n; ++r) expected[r * n] = cell(r, 0) + expected[(r - 1) * n];
    for (int r = 1; r < n; ++r) {
      for (int c = 1; c < n; ++c) {
        expected[r * n + c] = expected[(r - 1) * n + c] + expected[r * n + c - 1] + cell(r, c) -
                              expected[(r - 1) * n + c - 1];
      }
    }
    for (const std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", offset " << offset);
      std::vector<int> out(size + 8, kUntouched);
      // std::vector's storage is aligned for any fundamental type: 16 bytes.
      int* cum = out.data() + offset;
      int grid = n;
      testing::internal::CaptureStdout();
      empircop(&grid, cells.data(), cum);
      testing::internal::GetCapturedStdout();
      for (std::size_t k = 0; k < size; ++k) {
        ASSERT_EQ(static_cast<std::uint32_t>(cum[k]), expected[k]) << "at " << k;
      }
      EXPECT_EQ(cum[size], kUntouched);
    }
  }
}

}  // namespace
