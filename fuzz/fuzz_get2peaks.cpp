// get2peaks on any coordinates (sorted or not, NaN and beyond the int range
// included) and heights, against the group walk written out plainly.
#include "fuzz_input.h"

namespace {

// The bin of a coordinate: its whole part, or INT_MIN when that is NaN or
// outside the int range.
long long bin_of(double coordinate) {
  const double whole = std::floor(coordinate);
  // Written as a negated range test because NaN fails both comparisons. 2147483647.5 floors to
  // INT_MAX and is kept, while -2147483648.5 floors below INT_MIN and falls back to it.
  if (!(whole >= INT_MIN && whole <= INT_MAX)) return INT_MIN;
  return static_cast<long long>(whole);
}

// Each pass either takes point j into the current group or closes slot i, so the loop ends after
// at most n + slots passes. Groups fill slots in order of appearance, not by bin number.
void walk(const double* coord, const double* heights, int n, int slots, double* largest,
          double* second, int* flag) {
  if (slots <= 0) return;
  int i = 0, j = 0;
  long long c = n > 0 ? bin_of(coord[0]) : 0;
  // The first group starts from -9999 but later ones from -999. A lone height of -5000 is
  // therefore a peak in slot 0 and ignored in later slots.
  double hi = -9999, se = -9999;
  while (i < slots) {
    // A NaN or out-of-range coordinate fails this test even against its own INT_MIN bin. j then
    // stays put, and the remaining slots receive only the starting values.
    if (j < n && c <= coord[j] && coord[j] < static_cast<double>(c + 1)) {
      const double y = heights[j];
      if (y > hi) {
        se = hi;
        hi = y;
      } else if (y > se) {
        se = y;
      }
      ++j;
    } else {
      largest[i] = hi;
      second[i] = se;
      ++i;
      hi = se = -999;
      if (j < n) {
        c = bin_of(coord[j]);
        // i already names the next slot here. Coordinates 0.5 and 2.5 close slot 0 with i = 1 and
        // c = 2, which raises the flag. Nothing in the walk lowers it, so a flag passed in as 1
        // stays 1.
        if (i != c && i < slots) *flag = 1;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int points = in.size(64);
  int slots = in.size(16);
  fuzz::HostArray<double> coord(points), heights(points);
  const bool wide = in.flag();
  for (double& value : coord) value = wide ? in.any_double() : in.unit_double() * 12.0;
  if (in.flag()) std::sort(coord.begin(), coord.end(), [](double a, double b) { return a < b; });
  for (double& value : heights) value = in.any_double();
  fuzz::HostArray<double> largest(slots), second(slots), want_largest(slots), want_second(slots);
  for (std::size_t i = 0; i < largest.size(); ++i)
    largest[i] = second[i] = want_largest[i] = want_second[i] = fuzz::unwritten();
  int flag = in.in_range(0, 1);
  int want_flag = flag;
  walk(coord.data(), heights.data(), points, slots, want_largest.data(), want_second.data(),
       &want_flag);

  fuzz::failures.clear();
  double unused = 0;
  get2peaks(coord.data(), heights.data(), largest.data(), second.data(), &slots, &unused, &points,
            &flag);
  fuzz::require(fuzz::failures.count == 0, "get2peaks has no failure");
  fuzz::require(flag == want_flag, "get2peaks sets the gap flag as the walk does");
  for (std::size_t i = 0; i < largest.size(); ++i) {
    // Comparing bits lets matching infinities pass and tells 0.0 from -0.0.
    fuzz::require(
        fuzz::same_bits(largest[i], want_largest[i]) && fuzz::same_bits(second[i], want_second[i]),
        "get2peaks agrees with the walk");
  }
  return 0;
}
