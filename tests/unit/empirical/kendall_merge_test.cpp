// The merge count of tau_EC against the pairwise definition on the inputs
// that steer its two walks apart: runs that one walk uses up early (sorted,
// reversed, organ-pipe), long ties, and sizes around the block and run widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "empirical/rank_correlation.h"

namespace {

using tarpo::empirical::increasing_pairs_in_place;
using tarpo::empirical::kendall_score;
using tarpo::empirical::kendall_score_pairwise;

std::vector<std::vector<int>> shapes(int n, std::mt19937& random) {
  const auto size = static_cast<std::size_t>(n);
  std::vector<int> ascending(size);
  std::iota(ascending.begin(), ascending.end(), 0);
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  std::vector<int> organ_pipe(size);
  for (int i = 0; i < n; ++i) organ_pipe[static_cast<std::size_t>(i)] = std::min(i, n - 1 - i);
  std::vector<int> constant(size, 7);
  std::vector<int> halves(size);  // the second half below the first
  for (int i = 0; i < n; ++i) halves[static_cast<std::size_t>(i)] = (i + n / 2) % n;
  std::vector<int> few_values(size);
  for (auto& v : few_values) v = static_cast<int>(random() % 3);
  std::vector<int> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  return {ascending, descending, organ_pipe, constant, halves, few_values, shuffled};
}

TEST(KendallMerge, EqualsThePairwiseCountOnEveryShape) {
  std::mt19937 random(5);
  for (int n : {64, 65, 95, 96, 97, 127, 128, 129, 255, 256, 257, 1000, 2048, 3001}) {
    int shape = 0;
    for (const auto& ranks : shapes(n, random)) {
      SCOPED_TRACE(testing::Message() << "n " << n << " shape " << shape++);
      EXPECT_EQ(kendall_score(ranks.data(), n), kendall_score_pairwise(ranks.data(), n));
    }
  }
}

// The in-place merge that tau_EC falls back to without its two copies, with
// spare buffers from none to larger than every run: each split, rotation and
// one-pass merge, checked by the pair count and by the sorted result.
TEST(KendallMerge, InPlaceMergeEqualsThePairwiseCountWithAnySpareBuffer) {
  std::mt19937 random(11);
  for (int n : {1, 2, 31, 33, 64, 97, 256, 257, 1000, 3001}) {
    int shape = 0;
    for (const auto& ranks : shapes(n, random)) {
      const std::int64_t pairs = n * (n - 1LL) / 2;
      const std::int64_t expected = (kendall_score_pairwise(ranks.data(), n) + pairs) / 2;
      std::vector<int> sorted = ranks;
      std::sort(sorted.begin(), sorted.end());
      for (const std::size_t spare_size : {0, 1, 7, 32, 100, 4096}) {
        SCOPED_TRACE(testing::Message()
                     << "n " << n << " shape " << shape << " spare " << spare_size);
        std::vector<int> values = ranks;
        std::vector<int> spare(spare_size + 1, -1);  // a guard element at the end
        const std::size_t size = values.size();
        EXPECT_EQ(increasing_pairs_in_place(values.data(), size, spare.data(), spare_size),
                  expected);
        EXPECT_EQ(values, sorted);
        EXPECT_EQ(spare.back(), -1);
      }
      ++shape;
    }
  }
}

}  // namespace
