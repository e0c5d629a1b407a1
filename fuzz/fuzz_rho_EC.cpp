// rho_EC on permutations, ranks with repeats and ranks out of range, against
// the empirical-copula count table built cell by cell.
#include "fuzz_input.h"

namespace {

// Failures::is compares these with strcmp and also wants a count of exactly one, so the texts must
// match the reported messages character for character.
constexpr const char* kMemory = "out of memory";
constexpr const char* kRows = "2D range error: dimension 1";
constexpr const char* kColumns = "2D range error: dimension 2";

// rho from the cumulative count table K(i, j) = #{k <= i : ranks[k] <= j}.
double rho_from_table(const int* ranks, int n) {
  // The trailing () zeroes the table, which the running sums rely on.
  std::unique_ptr<long long[]> table(new long long[static_cast<std::size_t>(n) * n]());
  auto cell = [&](int i, int j) -> long long& {
    return table[static_cast<std::size_t>(i) * n + j];
  };
  for (int i = 0; i < n; ++i) cell(i, ranks[i]) = 1;
  // Each cell adds its upper and left neighbours and subtracts the diagonal one counted twice. Row
  // order means those are already cumulative. Ranks {1, 0} give rows {0, 1} and {1, 2}.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      cell(i, j) += (i > 0 ? cell(i - 1, j) : 0) + (j > 0 ? cell(i, j - 1) : 0) -
                    (i > 0 && j > 0 ? cell(i - 1, j - 1) : 0);
  long double sum = 0;
  const long double nn = static_cast<long double>(n) * n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      sum += cell(i, j) / static_cast<long double>(n) -
             (static_cast<long double>(i + 1) * (j + 1)) / nn;
  // For ranks {1, 0} the sum is -0.25, so rho is 12 * -0.25 / 3 = -1. With n = 1 both the sum and
  // the divisor are 0, giving NaN.
  return static_cast<double>(12.0L * sum / (nn - 1.0L));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int n;
  bool readable = true;
  if (in.byte() % 8 == 0) {
    // Sizes refused before any rank is read: no rank array at all.
    static const int refused[] = {INT_MIN, -23080, -23079, -1, 0, 23080, INT_MAX};
    n = refused[in.byte() % 7];
    readable = false;
  } else {
    n = in.size(96);
  }
  fuzz::HostArray<int> ranks(readable ? n : 0);
  const int mode = in.byte() % 3;
  for (std::size_t i = 0; i < ranks.size(); ++i) ranks[i] = static_cast<int>(i);
  // Swapping keeps the array a permutation even when the input has run out and each index drawn is
  // 0.
  for (std::size_t i = ranks.size(); i > 1; --i) std::swap(ranks[i - 1], ranks[in.bits32() % i]);
  if (mode == 1) {
    // An empty array skips this loop, so in_range never sees a bound built from n <= 0.
    for (int& rank : ranks) rank = in.in_range(0, n - 1);  // repeats
  } else if (mode == 2 && ranks.size() > 0) {
    ranks[in.bits32() % ranks.size()] = in.code(-2, n + 1);
  }

  const char* expected_failure = nullptr;
  // The size test comes before the sign test: INT_MIN and -23080 expect the memory message, while
  // -23079, -1 and 0 expect the dimension 1 message.
  if (n >= 23080 || n <= -23080) {
    expected_failure = kMemory;
  } else if (n <= 0) {
    expected_failure = kRows;
  } else {
    // Judged from the ranks rather than from mode, because the replacement drawn in mode 2 may
    // itself be in range.
    for (int rank : ranks)
      if (rank < 0 || rank >= n) expected_failure = kColumns;
  }

  fuzz::failures.clear();
  double rho = fuzz::unwritten();
  rho_EC(nullptr, nullptr, ranks.data(), &n, &rho);
  if (expected_failure != nullptr) {
    fuzz::require(fuzz::failures.is(expected_failure), "rho_EC reports the documented failure");
    fuzz::require(fuzz::is_unwritten(rho), "a failing rho_EC stores nothing");
    return 0;
  }
  fuzz::require(fuzz::failures.count == 0, "rho_EC fails on valid ranks");
  const double expected = rho_from_table(ranks.data(), n);
  if (std::isnan(expected)) {
    fuzz::require(std::isnan(rho), "rho_EC is NaN for n = 1");
  } else {
    // The tolerance is absolute while the expected value is at most 1 in size, so results near 0
    // are not held to a tiny relative error.
    fuzz::require(std::fabs(rho - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)),
                  "rho_EC agrees with the count table");
  }
  return 0;
}
