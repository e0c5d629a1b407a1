// The joint histogram over shifted breaks and the two largest heights per
// unit bin of a sorted coordinate.
#include "copula/binning.h"

#include <cstdint>

#include "copula/whole_part.h"
#include "frame/boundary.h"
#include "tarpo.h"

namespace tarpo::copula {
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

constexpr double kFirstSentinel = -9999.0;
constexpr double kLaterSentinel = -999.0;

// c <= x < c + 1, with c + 1 formed beyond the 32-bit range.
bool in_unit_bin(double x, std::int32_t c) {
  return static_cast<double>(c) <= x && x < static_cast<double>(std::int64_t{c} + 1);
}

struct TopTwo {
  double hi;
  double se;
  // Strict tests: a height equal to hi becomes se; a NaN enters neither.
  void add(double y) {
    if (y > hi) {
      se = hi;
      hi = y;
    } else if (y > se) {
      se = y;
    }
  }
};

// The k-th run of points sharing a bin fills slot k.  Closing a slot does not
// consume the point that opens the next run.
void two_peaks(const double* bin_coord, const double* heights, int n, int slots, double* largest,
               double* second, int* gap_flag) {
  int j = 0;
  std::int32_t bin = n > 0 ? whole_part(bin_coord[0]) : 0;
  TopTwo pair{kFirstSentinel, kFirstSentinel};
  for (int i = 0; i < slots;) {
    if (j < n && in_unit_bin(bin_coord[j], bin)) {
      pair.add(heights[j]);
      ++j;
      continue;
    }
    largest[i] = pair.hi;
    second[i] = pair.se;
    ++i;
    pair = TopTwo{kLaterSentinel, kLaterSentinel};
    if (j < n) {
      bin = whole_part(bin_coord[j]);
      if (i != bin && i < slots) *gap_flag = 1;
    }
  }
}

}  // namespace
}  // namespace tarpo::copula

extern "C" void jointDensity(const double* xData, const double* yData, const int* nData,
                             const double* xBreaks, const double* yBreaks, const int* nBins,
                             const void*, double* histCounts, const double* xShift,
                             const double* yShift) {
  tarpo::frame::guarded([&] {
    const int n = *nData;
    const int m = *nBins;
    const double x_shift = *xShift;
    const double y_shift = *yShift;
    if (n <= 0 || m <= 0) return;
    const tarpo::copula::BinAxis x_axis(xBreaks, x_shift, m);
    const tarpo::copula::BinAxis y_axis(yBreaks, y_shift, m);
    tarpo::copula::add_points(xData, yData, n, x_axis, y_axis, m, histCounts);
  });
}

void get2peaks(double* binCoord, double* heights, double* largest, double* secondLargest,
               int* nGroups, double*, int* nPoints, int* gapFlag) {
  tarpo::frame::guarded([&] {
    const int slots = *nGroups;
    const int n = *nPoints;
    if (slots <= 0) return;
    tarpo::copula::two_peaks(binCoord, heights, n, slots, largest, secondLargest, gapFlag);
  });
}
