// The two largest heights of each run of points sharing a unit bin of a sorted
// coordinate.
#include <cstdint>

#include "common/boundary.h"
#include "common/whole_part.h"
#include "tarpo.h"

namespace tarpo::empirical {
namespace {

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
  std::int32_t bin = n > 0 ? common::whole_part(bin_coord[0]) : 0;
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
      bin = common::whole_part(bin_coord[j]);
      if (i != bin && i < slots) *gap_flag = 1;
    }
  }
}

}  // namespace
}  // namespace tarpo::empirical

void get2peaks(double* binCoord, double* heights, double* largest, double* secondLargest,
               int* nGroups, double*, int* nPoints, int* gapFlag) {
  tarpo::common::guarded([&] {
    const int slots = *nGroups;
    const int n = *nPoints;
    if (slots <= 0) return;
    tarpo::empirical::two_peaks(binCoord, heights, n, slots, largest, secondLargest, gapFlag);
  });
}
