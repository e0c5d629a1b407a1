// The joint histogram of a bivariate sample over shifted breaks.
#include <cstdint>

#include "common/boundary.h"
#include "empirical/bin_axis.h"
#include "tarpo.h"

namespace tarpo::empirical {
namespace {

// The cell of bins (a, b) is a + m * b, formed in 64 bits so that a large m
// cannot wrap.  A point without a bin in either coordinate has no cell.
void add_point(int a, int b, std::int64_t m, double* hist) {
  if (a >= 0 && b >= 0) hist[a + m * b] += 1.0;
}

void add_points(const double* x, const double* y, int n, const BinAxis& x_axis,
                const BinAxis& y_axis, int m, double* hist) {
  constexpr int kBlock = BinAxis::kBlock;
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    int a[kBlock];
    int b[kBlock];
    x_axis.bins_of_block(x + i, a);
    y_axis.bins_of_block(y + i, b);
    for (int k = 0; k < kBlock; ++k) add_point(a[k], b[k], m, hist);
  }
  for (; i < n; ++i) add_point(x_axis.bin_of(x[i]), y_axis.bin_of(y[i]), m, hist);
}

}  // namespace
}  // namespace tarpo::empirical

extern "C" void jointDensity(const double* xData, const double* yData, const int* nData,
                             const double* xBreaks, const double* yBreaks, const int* nBins,
                             const void*, double* histCounts, const double* xShift,
                             const double* yShift) {
  tarpo::common::guarded([&] {
    const int n = *nData;
    const int m = *nBins;
    const double x_shift = *xShift;
    const double y_shift = *yShift;
    if (n <= 0 || m <= 0) return;
    const tarpo::empirical::BinAxis x_axis(xBreaks, x_shift, m);
    const tarpo::empirical::BinAxis y_axis(yBreaks, y_shift, m);
    tarpo::empirical::add_points(xData, yData, n, x_axis, y_axis, m, histCounts);
  });
}
