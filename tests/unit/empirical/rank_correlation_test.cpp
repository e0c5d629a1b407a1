#include "empirical/rank_correlation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "common/array2d.h"

namespace {

using tarpo::empirical::kendall_score;
using tarpo::empirical::kendall_score_pairwise;
using tarpo::empirical::spearman_rho;

// Spearman's rho by the count table itself: mark, cumulate in three passes, sum.
double spearman_by_table(const std::vector<int>& ranks) {
  const int n = static_cast<int>(ranks.size());
  tarpo::common::Array2D<int> table(n, n);
  for (int i = 0; i < n; ++i) table(i, ranks[i]) = 1;
  for (int j = 1; j < n; ++j) table(0, j) += table(0, j - 1);
  for (int i = 1; i < n; ++i) table(i, 0) += table(i - 1, 0);
  for (int i = 1; i < n; ++i) {
    for (int j = 1; j < n; ++j) {
      table(i, j) += table(i - 1, j) + table(i, j - 1) - table(i - 1, j - 1);
    }
  }
  long double sum = 0;
  const double n2 = static_cast<double>(n) * n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      sum += static_cast<double>(table(i, j)) / n - static_cast<double>((i + 1) * (j + 1)) / n2;
    }
  }
  return (12.0 * static_cast<double>(sum)) / (n2 - 1.0);
}

std::vector<int> random_ranks(std::mt19937& random, int n, int distinct) {
  std::uniform_int_distribution<int> pick(0, distinct - 1);
  std::vector<int> ranks(static_cast<std::size_t>(n));
  for (int& r : ranks) r = pick(random);
  return ranks;
}

TEST(SpearmanRho, MatchesTheCountTableOnPermutationsAndTies) {
  std::mt19937 random(7);
  for (int n : {2, 3, 5, 17, 64, 200}) {
    std::vector<int> permutation(static_cast<std::size_t>(n));
    std::iota(permutation.begin(), permutation.end(), 0);
    std::shuffle(permutation.begin(), permutation.end(), random);
    const auto tied = random_ranks(random, n, std::max(1, n / 3));
    for (const auto& ranks : {permutation, tied}) {
      SCOPED_TRACE(testing::Message() << "n = " << n);
      // The table sums n^2 rounded terms; the closed form rounds once.
      EXPECT_NEAR(spearman_rho(ranks.data(), n), spearman_by_table(ranks), 1e-12);
    }
  }
}

TEST(SpearmanRho, LargestAcceptedSizeIsExactForTheReversal) {
  const int n = 23079;
  std::vector<int> ranks(n);
  for (int i = 0; i < n; ++i) ranks[static_cast<std::size_t>(i)] = n - 1 - i;
  EXPECT_DOUBLE_EQ(spearman_rho(ranks.data(), n), -1.0);
}

TEST(KendallScore, SortedCountEqualsThePairwiseDefinition) {
  std::mt19937 random(11);
  const int extremes[] = {std::numeric_limits<int>::min(), -1, 0, 1,
                          std::numeric_limits<int>::max()};
  for (int n : {0, 1, 2, 63, 64, 65, 100, 1000, 4099}) {
    auto wide = random_ranks(random, n, 1 << 30);
    auto tied = random_ranks(random, n, 4);
    std::vector<int> extreme(static_cast<std::size_t>(n));
    for (auto& v : extreme) v = extremes[random() % 5];
    std::vector<int> descending(static_cast<std::size_t>(n));
    std::iota(descending.rbegin(), descending.rend(), 0);
    for (const auto& ranks : {wide, tied, extreme, descending}) {
      SCOPED_TRACE(testing::Message() << "n = " << n);
      EXPECT_EQ(kendall_score(ranks.data(), n), kendall_score_pairwise(ranks.data(), n));
    }
  }
  EXPECT_EQ(kendall_score(nullptr, -5), 0);
}

}  // namespace
