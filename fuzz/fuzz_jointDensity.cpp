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
  int bins = in.size(24);
  const long long n_breaks = bins >= 0 ? static_cast<long long>(bins) + 1 : 0;
  const long long cells = bins > 0 ? static_cast<long long>(bins) * bins : 0;
  fuzz::HostArray<double> x(points), y(points), x_breaks(n_breaks), y_breaks(n_breaks);
  fuzz::HostArray<double> hist(cells), expected(cells);
  // Breaks in any order, sorted, or (nearly) evenly spaced: each layout takes
  // its own search path, and every path must give the bins of the sweep.
  const int layout = in.byte() % 4;
  for (fuzz::HostArray<double>* breaks : {&x_breaks, &y_breaks}) {
    const double start = in.any_double();
    const double step = in.flag() ? in.any_double() : 0.01 + in.unit_double();
    for (std::size_t t = 0; t < breaks->size(); ++t) {
      double& value = (*breaks)[t];
      if (layout <= 1) {
        value = in.any_double();
      } else {
        const double jitter = layout == 3 ? (in.unit_double() - 0.5) * 0.6 * step : 0.0;
        value = start + static_cast<double>(t) * step + jitter;
      }
    }
    if (layout == 1)
      std::sort(breaks->begin(), breaks->end(), [](double a, double b) { return a < b; });
  }
  double x_shift = in.flag() ? in.any_double() : 0.0;
  double y_shift = in.flag() ? in.any_double() : 0.0;
  // Points anywhere, or exactly on a shifted break, or just beside one.
  auto point = [&in](const fuzz::HostArray<double>& breaks, double shift) {
    const int where = in.byte() % 4;
    if (where == 0 || breaks.size() == 0) return in.any_double();
    const double line = breaks[in.bits32() % breaks.size()] - shift;
    return where == 1 ? line : std::nextafter(line, where == 2 ? -INFINITY : INFINITY);
  };
  for (double& value : x) value = point(x_breaks, x_shift);
  for (double& value : y) value = point(y_breaks, y_shift);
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
