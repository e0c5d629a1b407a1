// The arguments where a kernel's support test and its value meet the
// special cases: the support's edge at 1 and its neighbours, both zeros,
// subnormals, the ends of the range, infinities and NaN of both signs.
#ifndef TARPO_TESTS_UNIT_KERNEL_EDGES_H
#define TARPO_TESTS_UNIT_KERNEL_EDGES_H

#include <cmath>
#include <limits>
#include <vector>

inline std::vector<double> kernel_edges() {
  using limits = std::numeric_limits<double>;
  return {1.0,
          std::nextafter(1.0, 0.0),
          std::nextafter(1.0, 2.0),
          0.0,
          -0.0,
          limits::denorm_min(),
          -limits::denorm_min(),
          limits::min(),
          limits::max(),
          -limits::max(),
          limits::infinity(),
          -limits::infinity(),
          limits::quiet_NaN(),
          -limits::quiet_NaN()};
}

#endif  // TARPO_TESTS_UNIT_KERNEL_EDGES_H
