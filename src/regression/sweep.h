// The sweeps of kreg over the evaluation points, for the translation units
// that instantiate them.  Everything is in an anonymous namespace: each unit,
// built for its own instruction set, keeps its own copy.
#ifndef TARPO_REGRESSION_SWEEP_H
#define TARPO_REGRESSION_SWEEP_H

#include <cmath>
#include <cstddef>
#include <cstring>

#include "common/array_error.h"
#include "common/messages.h"
#include "regression/kernel_catalogue.h"
#include "regression/nadaraya_watson.h"
#include "simd/lanes.h"

namespace tarpo::regression {
namespace {

[[gnu::always_inline]] inline Lanes lane_abs(Lanes x) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & 0x7fffffffffffffffu);
}

// Each kernel as the sweep sees it: which distance it takes, and its weight in
// every lane, with the arithmetic of kernel_catalogue.h.
struct Box {
  static constexpr bool kSquared = false;
  static Lanes weight(Lanes q) { return select((q > 0.0) & (q < 1.0), splat(0.5), splat(0.0)); }
};
struct Cosine {
  static constexpr bool kSquared = false;
  // The product rounds once, as in the scalar kernel; NaN fails the test.
  static Lanes weight(Lanes q) {
    return select((q > 0.0) & (q < 1.0), cos_approx(1.570796325 * q), splat(0.0));
  }
};
struct Triangular {
  static constexpr bool kSquared = false;
  static Lanes weight(Lanes q) {
    return select((q > 0.0) & (q < 1.0), 1.0 - lane_abs(q), splat(0.0));
  }
};
struct Epanechnikov {
  static constexpr bool kSquared = true;
  static Lanes weight(Lanes q) { return select(q < 1.0, 1.0 - q, splat(0.0)); }
};
struct Biweight {
  static constexpr bool kSquared = true;
  static Lanes weight(Lanes q) {
    const Lanes s = 1.0 - q;
    return select(q < 1.0, s * s, splat(0.0));
  }
};
struct Triweight {
  static constexpr bool kSquared = true;
  static Lanes weight(Lanes q) {
    const Lanes s = 1.0 - q;
    return select(q < 1.0, s * s * s, splat(0.0));
  }
};
// The exponential comes from `Exp`: exp_approx by default, a fused
// multiply-add form where the processor has one.
template <class Exp>
struct GaussianWith {
  static constexpr bool kSquared = true;
  static Lanes weight(Lanes q) { return Exp::apply(-0.5 * q); }
};
struct PlainExp {
  static Lanes apply(Lanes x) { return exp_approx(x); }
};
using Gaussian = GaussianWith<PlainExp>;

[[gnu::always_inline]] inline Lanes lane_sqrt(Lanes x) {
  for (int l = 0; l < kWidth; ++l) x[l] = std::sqrt(x[l]);
  return x;
}

// The coordinates of kLanes evaluation points, copied coordinate after
// coordinate so that coordinate k of all of them is one load.
struct LaneBlock {
  const double* coords;
  Lanes coordinate(int k, int vector) const {
    Lanes v;
    std::memcpy(&v, coords + static_cast<std::size_t>(k) * kLanes + vector * kWidth, sizeof v);
    return v;
  }
};

// The same, read from the rows of the evaluation matrix, for when the block's
// memory could not be had.
struct LaneRows {
  const double* rows[kLanes];
  Lanes coordinate(int k, int vector) const {
    Lanes v;
    for (int l = 0; l < kWidth; ++l) v[l] = rows[vector * kWidth + l][k];
    return v;
  }
};

struct Sums {
  Lanes weights[kVectors];
  Lanes weighted_responses[kVectors];
  double weight(int lane) const { return weights[lane / kWidth][lane % kWidth]; }
  double weighted_response(int lane) const {
    return weighted_responses[lane / kWidth][lane % kWidth];
  }
};

// The running sums of kLanes evaluation points.  Every lane adds its terms over
// the design points in ascending order, each with the operations of the plain
// loop: squared differences summed over k in order, the square root for
// kernels 1 to 3, a true division by the bandwidth.
template <class Kernel, class Points, int kDims>
[[gnu::always_inline]] inline Sums accumulate_dims(const RegressionProblem& p,
                                                   const Points& points) {
  Lanes weights[kVectors];
  Lanes weighted_responses[kVectors];
  for (int v = 0; v < kVectors; ++v) weights[v] = weighted_responses[v] = splat(0.0);
  const int n_dims = kDims > 0 ? kDims : p.n_dims;
  const double bandwidth = p.bandwidth;
  for (int i = 0; i < p.n_design; ++i) {
    const double* point = p.design + static_cast<std::size_t>(i) * static_cast<std::size_t>(n_dims);
    Lanes squared[kVectors];
    for (int v = 0; v < kVectors; ++v) squared[v] = splat(0.0);
    for (int k = 0; k < n_dims; ++k) {
      const double coordinate = point[k];
      for (int v = 0; v < kVectors; ++v) {
        const Lanes difference = coordinate - points.coordinate(k, v);
        squared[v] += difference * difference;
      }
    }
    const double response = p.responses[i];
    for (int v = 0; v < kVectors; ++v) {
      const Lanes distance = Kernel::kSquared ? squared[v] : lane_sqrt(squared[v]);
      const Lanes weight = Kernel::weight(distance / bandwidth);
      weighted_responses[v] += weight * response;
      weights[v] += weight;
    }
  }
  Sums sums;
  for (int v = 0; v < kVectors; ++v) {
    sums.weights[v] = weights[v];
    sums.weighted_responses[v] = weighted_responses[v];
  }
  return sums;
}

// Small numbers of coordinates get their own loops, unrolled over k.
template <class Kernel, class Points>
[[gnu::always_inline]] inline Sums accumulate(const RegressionProblem& p, const Points& points) {
  switch (p.n_dims) {
    case 1:
      return accumulate_dims<Kernel, Points, 1>(p, points);
    case 2:
      return accumulate_dims<Kernel, Points, 2>(p, points);
    case 3:
      return accumulate_dims<Kernel, Points, 3>(p, points);
    default:
      return accumulate_dims<Kernel, Points, 0>(p, points);
  }
}

const double* eval_row(const RegressionProblem& p, int j) {
  return p.eval + static_cast<std::size_t>(j) * static_cast<std::size_t>(p.n_dims);
}

// Lanes past the last evaluation point repeat it; they are never stored.
int lane_point(const RegressionProblem& p, int first, int lane) {
  return first + lane < p.n_eval ? first + lane : p.n_eval - 1;
}

void load_lanes(const RegressionProblem& p, int first, double* block) {
  for (int l = 0; l < kLanes; ++l) {
    const double* row = eval_row(p, lane_point(p, first, l));
    for (int k = 0; k < p.n_dims; ++k) block[static_cast<std::size_t>(k) * kLanes + l] = row[k];
  }
}

template <class Kernel>
[[gnu::always_inline]] inline Sums block_sums(const RegressionProblem& p, int first) {
  if (p.lane_block != nullptr) {
    load_lanes(p, first, p.lane_block);
    return accumulate<Kernel>(p, LaneBlock{p.lane_block});
  }
  LaneRows rows;
  for (int l = 0; l < kLanes; ++l) rows.rows[l] = eval_row(p, lane_point(p, first, l));
  return accumulate<Kernel>(p, rows);
}

// Estimates are stored in ascending order; the first zero weight sum stops the
// sweep with the estimates before it written.
template <class Kernel>
[[gnu::always_inline]] inline void sweep(const RegressionProblem& p) {
  for (int first = 0; first < p.n_eval; first += kLanes) {
    const Sums sums = block_sums<Kernel>(p, first);
    const int count = p.n_eval - first < kLanes ? p.n_eval - first : kLanes;
    for (int l = 0; l < count; ++l) {
      if (sums.weight(l) == 0.0) common::fail(common::messages::kDivisionByZero);
      p.estimates[first + l] = sums.weighted_response(l) / sums.weight(l);
    }
  }
}

}  // namespace
}  // namespace tarpo::regression

#endif  // TARPO_REGRESSION_SWEEP_H
