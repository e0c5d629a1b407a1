// interpcopR on grids of any size (sorted or not), yIndex entries in and out
// of range, and query points anywhere, NaN included.  Every query gets a value.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int grid = in.size(40);
  int queries = in.size(24);
  fuzz::HostArray<double> x(grid), y(grid), u(queries), v(queries), out(queries);
  fuzz::HostArray<int> index(grid);
  for (double& value : x) value = in.unit_double();
  for (double& value : y) value = in.unit_double();
  if (in.flag()) {
    std::sort(x.begin(), x.end(), [](double a, double b) { return a < b; });
    std::sort(y.begin(), y.end(), [](double a, double b) { return a < b; });
  }
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int>(i);
  for (std::size_t i = index.size(); i > 1; --i) std::swap(index[i - 1], index[in.bits32() % i]);
  if (in.flag() && index.size() > 0) index[in.bits32() % index.size()] = in.code(-1, grid);
  for (double& value : u) value = in.unit_double() * 1.2 - 0.1;
  for (double& value : v) value = in.unit_double() * 1.2 - 0.1;
  for (double& value : out) value = fuzz::unwritten();

  fuzz::failures.clear();
  interpcopR(x.data(), y.data(), index.data(), &grid, u.data(), v.data(), &queries, out.data());
  fuzz::require(fuzz::failures.count == 0, "interpcopR has no failure");
  for (double value : out) fuzz::require(!fuzz::is_unwritten(value), "every query gets a value");
  return 0;
}
