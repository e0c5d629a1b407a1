// Distances in units in the last place, for the tests that bound errors by them.
#ifndef TARPO_TESTS_UNIT_ULPS_H
#define TARPO_TESTS_UNIT_ULPS_H

#include <cstdint>
#include <cstring>

// Distance in units in the last place between two finite doubles of one sign;
// below the normal range the unit is 2^-1074.
inline std::int64_t ulps_between(double a, double b) {
  std::int64_t ia;
  std::int64_t ib;
  std::memcpy(&ia, &a, sizeof ia);
  std::memcpy(&ib, &b, sizeof ib);
  return ia > ib ? ia - ib : ib - ia;
}

#endif  // TARPO_TESTS_UNIT_ULPS_H
