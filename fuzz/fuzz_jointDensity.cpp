// jointDensity on any points, breaks and shifts, against the linear bin sweep
// written out plainly; only the m x m cells may change.
#include "fuzz_input.h"

namespace {

// Bin of `value` among breaks shifted down by `shift`, or -1 for none.
int bin_of(double value, const double* breaks, int bins, double shift) {
  if (bins <= 0 || !(value > breaks[0] - shift)) return -1;
  for (int t = 1; t <= bins; ++t)
    if (value <= breaks[t] - shift) return t - 1;
  return bins - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int points = in.size(64);
  int bins = in.size(12);
  const long long n_breaks = bins >= 0 ? static_cast<long long>(bins) + 1 : 0;
  const long long cells = bins > 0 ? static_cast<long long>(bins) * bins : 0;
  fuzz::HostArray<double> x(points), y(points), x_breaks(n_breaks), y_breaks(n_breaks);
  fuzz::HostArray<double> hist(cells), expected(cells);
  for (double& value : x) value = in.any_double();
  for (double& value : y) value = in.any_double();
  for (double& value : x_breaks) value = in.any_double();
  for (double& value : y_breaks) value = in.any_double();
  if (in.flag()) {
    std::sort(x_breaks.begin(), x_breaks.end(), [](double a, double b) { return a < b; });
    std::sort(y_breaks.begin(), y_breaks.end(), [](double a, double b) { return a < b; });
  }
  double x_shift = in.any_double();
  double y_shift = in.any_double();
  for (std::size_t i = 0; i < hist.size(); ++i) hist[i] = expected[i] = in.in_range(0, 3);

  for (std::size_t i = 0; i < x.size(); ++i) {
    const int a = bin_of(x[i], x_breaks.data(), bins, x_shift);
    const int b = bin_of(y[i], y_breaks.data(), bins, y_shift);
    if (a >= 0 && b >= 0) expected[a + static_cast<std::size_t>(bins) * b] += 1;
  }

  fuzz::failures.clear();
  int unused = 0;
  jointDensity(x.data(), y.data(), &points, x_breaks.data(), y_breaks.data(), &bins, &unused,
               hist.data(), &x_shift, &y_shift);
  fuzz::require(fuzz::failures.count == 0, "jointDensity has no failure");
  for (std::size_t i = 0; i < hist.size(); ++i)
    fuzz::require(fuzz::same_bits(hist[i], expected[i]), "jointDensity agrees with the sweep");
  return 0;
}
