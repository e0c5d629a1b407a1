// tau_EC on any int values and any size, against the pairwise definition; and
// the in-place merge it falls back to without scratch memory, with any spare
// buffer, against the same count.
#include <algorithm>
#include <vector>

#include "../src/empirical/rank_correlation.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int n = in.size(160);  // beyond the merge threshold, small enough for the pairwise oracle
  fuzz::HostArray<int> ranks(n);
  const int spread = in.in_range(1, 64);
  const bool extremes = in.flag();
  for (int& rank : ranks) rank = extremes ? in.code(0, spread) : in.in_range(0, spread);

  long long score = 0;
  for (std::size_t j = 1; j < ranks.size(); ++j)
    for (std::size_t k = 0; k < j; ++k) score += ranks[j] > ranks[k] ? 1 : -1;
  const double expected = (2.0 * static_cast<double>(score) / (n - 1.0)) / n;

  fuzz::failures.clear();
  double tau = fuzz::unwritten();
  tau_EC(nullptr, nullptr, ranks.data(), &n, &tau);
  fuzz::require(fuzz::failures.count == 0, "tau_EC has no failure");
  fuzz::require(fuzz::same_bits(tau, expected) || (std::isnan(tau) && std::isnan(expected)),
                "tau_EC agrees with the pairwise count");

  if (n < 0) return 0;
  std::vector<int> values(ranks.begin(), ranks.end());
  fuzz::HostArray<int> spare(in.in_range(0, n + 1));
  const long long increasing = tarpo::empirical::increasing_pairs_in_place(
      values.data(), values.size(), spare.data(), spare.size());
  fuzz::require(2 * increasing - n * (n - 1LL) / 2 == score,
                "the in-place merge agrees with the pairwise count");
  fuzz::require(std::is_sorted(values.begin(), values.end()), "the in-place merge sorts");
  return 0;
}
