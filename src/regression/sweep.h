// The sweeps of kreg over the evaluation points, for the units that build them
// for one instruction set each (sweep_*.cpp).  Everything is in an anonymous
// namespace: each unit keeps its own copy.
#ifndef TARPO_REGRESSION_SWEEP_H
#define TARPO_REGRESSION_SWEEP_H

#include <cstddef>

#include "common/array_error.h"
#include "common/messages.h"
#include "regression/kernel_catalogue.h"
#include "regression/nadaraya_watson.h"
#include "simd/cos.h"
#include "simd/exp.h"
#include "simd/lanes.h"
#include "tarpo.h"

namespace tarpo::regression {
namespace {

using simd::LaneMask;
using simd::Lanes;
inline constexpr int kWidth = simd::kNativeWidth;

// Vectors of evaluation points per block: enough independent sums to hide the
// latency of the additions, few enough that the sums stay in registers (16
// vector registers below AVX-512, 32 with it).
#if defined(__AVX512F__) || defined(__AVX__)
inline constexpr int kVectors = 2;
#else
inline constexpr int kVectors = 4;
#endif
inline constexpr int kBlock = kVectors * kWidth;
static_assert(kBlock <= kLanes);

// The kernels' operations on lanes.  Only the cosine and the exponential may
// fuse: the contract of kernels 2 and 7 is an ulp bound, that of the others
// the plain loop's bits.
struct LaneMath {
  [[gnu::always_inline]] static Lanes select(LaneMask test, Lanes yes, Lanes no) {
    return simd::select<Lanes>(test, yes, no);
  }
  [[gnu::always_inline]] static Lanes abs(Lanes x) { return simd::abs(x); }
  [[gnu::always_inline]] static Lanes exp(Lanes x) { return simd::exp<simd::NativeMultiplyAdd>(x); }
  [[gnu::always_inline]] static Lanes cos(Lanes x) {
    return simd::cos_quarter<simd::NativeMultiplyAdd>(x);
  }
};

const double* eval_row(const RegressionProblem& p, int j) {
  return p.eval + static_cast<std::size_t>(j) * static_cast<std::size_t>(p.n_dims);
}

// Lanes past the last evaluation point repeat it; they are never stored.
int lane_point(const RegressionProblem& p, int first, int lane) {
  return first + lane < p.n_eval ? first + lane : p.n_eval - 1;
}

// The coordinates of a block's points, copied coordinate after coordinate
// (kreg's lane block, `stride` points wide) so that coordinate k of a vector
// of them is one load.
struct LaneBlock {
  const double* coords;
  std::size_t stride;
  [[gnu::always_inline]] Lanes coordinate(int k, int vector) const {
    return simd::load<Lanes>(coords + static_cast<std::size_t>(k) * stride + vector * kWidth);
  }
};

// The same, read from the rows of the evaluation matrix, for when the block's
// memory could not be had.
struct LaneRows {
  // Declared as aligned as the vectors that may fill it (see
  // simd/array_math_body.h).
  alignas(sizeof(Lanes)) const double* rows[kBlock];
  [[gnu::always_inline]] Lanes coordinate(int k, int vector) const {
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

// What one design point adds to every lane, with the operations of the plain
// loop: squared differences summed over k in order, the square root for
// kernels 1 to 3, a true division by the bandwidth.
template <class Kernel>
[[gnu::always_inline]] inline void add_design_point(const Lanes (&squared)[kVectors],
                                                    double response, double bandwidth, Sums& s) {
  for (int v = 0; v < kVectors; ++v) {
    const Lanes distance = Kernel::kSquared ? squared[v] : simd::sqrt(squared[v]);
    const Lanes weight = Kernel::weight(distance / bandwidth);
    s.weighted_responses[v] += weight * response;
    s.weights[v] += weight;
  }
}

// The running sums of a block of points over the design points in ascending
// order, for kDims coordinates, held in registers for the whole walk.
template <class Kernel, class Points, int kDims>
[[gnu::always_inline]] inline Sums accumulate_dims(const RegressionProblem& p,
                                                   const Points& points) {
  Lanes coords[kDims][kVectors];
  for (int k = 0; k < kDims; ++k) {
    for (int v = 0; v < kVectors; ++v) coords[k][v] = points.coordinate(k, v);
  }
  Sums s;
  for (int v = 0; v < kVectors; ++v) s.weights[v] = s.weighted_responses[v] = Lanes{};
  const double bandwidth = p.bandwidth;
  for (int i = 0; i < p.n_design; ++i) {
    const double* point = p.design + static_cast<std::size_t>(i) * kDims;
    // The plain loop adds the first square to 0, which gives that square's
    // bits: a square is never -0.
    Lanes squared[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      const Lanes difference = point[0] - coords[0][v];
      squared[v] = difference * difference;
    }
    for (int k = 1; k < kDims; ++k) {
      for (int v = 0; v < kVectors; ++v) {
        const Lanes difference = point[k] - coords[k][v];
        squared[v] += difference * difference;
      }
    }
    add_design_point<Kernel>(squared, p.responses[i], bandwidth, s);
  }
  return s;
}

// The same for any number of coordinates, read from the block or the rows.
template <class Kernel, class Points>
[[gnu::always_inline]] inline Sums accumulate_any(const RegressionProblem& p,
                                                  const Points& points) {
  Sums s;
  for (int v = 0; v < kVectors; ++v) s.weights[v] = s.weighted_responses[v] = Lanes{};
  const int n_dims = p.n_dims;
  const double bandwidth = p.bandwidth;
  for (int i = 0; i < p.n_design; ++i) {
    const double* point = p.design + static_cast<std::size_t>(i) * static_cast<std::size_t>(n_dims);
    Lanes squared[kVectors];
    for (int v = 0; v < kVectors; ++v) squared[v] = Lanes{};
    for (int k = 0; k < n_dims; ++k) {
      for (int v = 0; v < kVectors; ++v) {
        const Lanes difference = point[k] - points.coordinate(k, v);
        squared[v] += difference * difference;
      }
    }
    add_design_point<Kernel>(squared, p.responses[i], bandwidth, s);
  }
  return s;
}

// The block's points.  Up to three coordinates are held in registers for the
// whole walk, so they are read from the rows once; more are read again for
// every design point, from the lane block where it is wide enough for a whole
// block, else from the rows.
template <class Kernel>
[[gnu::always_inline]] inline Sums block_sums(const RegressionProblem& p, int first) {
  const std::size_t stride = static_cast<std::size_t>(p.n_eval < kLanes ? p.n_eval : kLanes);
  if (p.n_dims > 3 && p.lane_block != nullptr && stride >= static_cast<std::size_t>(kBlock)) {
    for (int l = 0; l < kBlock; ++l) {
      const double* row = eval_row(p, lane_point(p, first, l));
      for (int k = 0; k < p.n_dims; ++k)
        p.lane_block[static_cast<std::size_t>(k) * stride + l] = row[k];
    }
    return accumulate_any<Kernel>(p, LaneBlock{p.lane_block, stride});
  }
  LaneRows rows;
  for (int l = 0; l < kBlock; ++l) rows.rows[l] = eval_row(p, lane_point(p, first, l));
  switch (p.n_dims) {
    case 1:
      return accumulate_dims<Kernel, LaneRows, 1>(p, rows);
    case 2:
      return accumulate_dims<Kernel, LaneRows, 2>(p, rows);
    case 3:
      return accumulate_dims<Kernel, LaneRows, 3>(p, rows);
    default:
      return accumulate_any<Kernel>(p, rows);
  }
}

// Estimates are stored in ascending order; the first zero weight sum stops the
// sweep with the estimates before it written.
template <class Kernel>
void sweep(const RegressionProblem& p) {
  for (int first = 0; first < p.n_eval; first += kBlock) {
    const Sums sums = block_sums<Kernel>(p, first);
    const int count = p.n_eval - first < kBlock ? p.n_eval - first : kBlock;
    for (int l = 0; l < count; ++l) {
      if (sums.weight(l) == 0.0) common::fail(common::messages::kDivisionByZero);
      p.estimates[first + l] = sums.weighted_response(l) / sums.weight(l);
    }
  }
}

void sweep_kernel(int kernel_code, const RegressionProblem& p) {
  switch (kernel_code) {
    case TARPO_KERNEL_BOX:
      return sweep<Box<LaneMath>>(p);
    case TARPO_KERNEL_COSINE:
      return sweep<Cosine<LaneMath>>(p);
    case TARPO_KERNEL_TRIANGULAR:
      return sweep<Triangular<LaneMath>>(p);
    case TARPO_KERNEL_EPANECHNIKOV:
      return sweep<Epanechnikov<LaneMath>>(p);
    case TARPO_KERNEL_BIWEIGHT:
      return sweep<Biweight<LaneMath>>(p);
    case TARPO_KERNEL_TRIWEIGHT:
      return sweep<Triweight<LaneMath>>(p);
    case TARPO_KERNEL_GAUSSIAN:
      return sweep<Gaussian<LaneMath>>(p);
    default:
      return;
  }
}

}  // namespace
}  // namespace tarpo::regression

#endif  // TARPO_REGRESSION_SWEEP_H
