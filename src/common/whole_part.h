// The whole part of a double as a 32-bit integer, the way the grid and bin
// routines take it.
#ifndef TARPO_COMMON_WHOLE_PART_H
#define TARPO_COMMON_WHOLE_PART_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarpo::common {

// Rounds down; a NaN, an infinity or a whole part outside the 32-bit range
// gives -2147483648.  The range test comes before the conversion, so the
// conversion itself is always defined.
inline std::int32_t whole_part(double x) {
  constexpr double kLowest = -2147483648.0;      // -2^31
  constexpr double kPastHighest = 2147483648.0;  // 2^31
  const double down = std::floor(x);
  if (down >= kLowest && down < kPastHighest) return static_cast<std::int32_t>(down);
  return std::numeric_limits<std::int32_t>::min();
}

}  // namespace tarpo::common

#endif  // TARPO_COMMON_WHOLE_PART_H
