// empircop on tables of any ints, against sums taken cell by cell in wrapping
// 32-bit arithmetic.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int n = in.size(20);
  const long long cells = n > 0 ? static_cast<long long>(n) * n : 0;
  fuzz::HostArray<int> counts(cells), cumulative(cells);
  const bool extremes = in.flag();
  for (int& c : counts) c = extremes ? in.code(0, 5) : in.in_range(0, 5);
  for (int& c : cumulative) c = -7;

  fuzz::failures.clear();
  empircop(&n, counts.data(), cumulative.data());
  fuzz::require(fuzz::failures.count == 0, "empircop has no failure");
  // Row prefix sums, then sums down each column, all in wrapping unsigned arithmetic.
  std::unique_ptr<std::uint32_t[]> row(new std::uint32_t[counts.size()]);
  for (int r = 0; r < n; ++r) {
    std::uint32_t sum = 0;
    for (int c = 0; c < n; ++c)
      row[r * n + c] = sum += static_cast<std::uint32_t>(counts[r * n + c]);
  }
  for (int c = 0; c < n; ++c) {
    std::uint32_t sum = 0;
    for (int r = 0; r < n; ++r) {
      sum += row[r * n + c];
      fuzz::require(cumulative[r * n + c] == static_cast<int>(sum),
                    "empircop agrees with the wrapped sum");
    }
  }
  return 0;
}
