// The length-scale sums over blocks of evaluation points, for the units that
// build them for one instruction set each (scaled_sweep_*.cpp).  Everything
// is in an anonymous namespace: each unit keeps its own copy.
#ifndef TARPO_REGRESSION_SCALED_SWEEP_H
#define TARPO_REGRESSION_SCALED_SWEEP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regression/scaled_regression.h"
#include "simd/cos.h"
#include "simd/exp.h"
#include "simd/lanes.h"
#include "tarpo.h"

namespace tarpo::regression {
namespace {
namespace scaled {

using simd::LaneMask;
using simd::Lanes;
inline constexpr int kWidth = simd::kNativeWidth;

// Vectors of evaluation points per block, as in kreg's sweep: enough
// independent sums to hide the additions' latency, few enough to stay in
// registers.
#if defined(__AVX512F__) || defined(__AVX__)
inline constexpr int kVectors = 2;
#else
inline constexpr int kVectors = 4;
#endif
inline constexpr int kBlock = kVectors * kWidth;

// Design points between two polls: a few tens of microseconds of work.
inline constexpr std::int64_t kStretch = 8192;

[[gnu::always_inline]] inline Lanes select(LaneMask test, Lanes yes, Lanes no) {
  return simd::select<Lanes>(test, yes, no);
}

// The kernels as functions of the squared scaled distance s = r^2, with
// closed supports r <= 1 and their value at 0 included.  Every support test
// is an ordered comparison, so a NaN distance gives weight 0 for kernels 1 to
// 6 and NaN for the Gaussian.
struct Box {
  [[gnu::always_inline]] static Lanes weight(Lanes s) {
    return select(s <= 1.0, Lanes{} + 0.5, Lanes{});
  }
};

// cos(pi/2 r) with pi/2 rounded down to a double: at r = 1 the argument is
// still inside the cosine's quarter circle and the weight is 6.1e-17.
struct Cosine {
  [[gnu::always_inline]] static Lanes weight(Lanes s) {
    const LaneMask inside = s <= 1.0;
    const Lanes r = simd::sqrt(select(inside, s, Lanes{}));
    const Lanes value = simd::cos_quarter<simd::NativeMultiplyAdd>(0x1.921fb54442d18p0 * r);
    return select(inside, value, Lanes{});
  }
};

struct Triangular {
  [[gnu::always_inline]] static Lanes weight(Lanes s) {
    const LaneMask inside = s <= 1.0;
    return select(inside, 1.0 - simd::sqrt(select(inside, s, Lanes{})), Lanes{});
  }
};

struct Epanechnikov {
  [[gnu::always_inline]] static Lanes weight(Lanes s) { return select(s <= 1.0, 1.0 - s, Lanes{}); }
};

struct Biweight {
  [[gnu::always_inline]] static Lanes weight(Lanes s) {
    const Lanes t = 1.0 - s;
    return select(s <= 1.0, t * t, Lanes{});
  }
};

struct Triweight {
  [[gnu::always_inline]] static Lanes weight(Lanes s) {
    const Lanes t = 1.0 - s;
    return select(s <= 1.0, t * t * t, Lanes{});
  }
};

struct Gaussian {
  [[gnu::always_inline]] static Lanes weight(Lanes s) {
    return simd::exp<simd::NativeMultiplyAdd>(-0.5 * s);
  }
};

// A block's coordinates held in registers for the whole walk (few coordinates)
// or read from a copy coordinate after coordinate (any number).
template <int kDims>
struct RegisterCoordinates {
  Lanes values[kDims][kVectors];
  [[gnu::always_inline]] Lanes get(std::int64_t k, int v) const { return values[k][v]; }
};

struct MemoryCoordinates {
  const double* values;  // dims x kBlock
  [[gnu::always_inline]] Lanes get(std::int64_t k, int v) const {
    return simd::load<Lanes>(values + static_cast<std::size_t>(k) * kBlock + v * kWidth);
  }
};

struct BlockSums {
  Lanes weights[kVectors];
  Lanes weighted[kVectors];
};

// Adds design points [begin, end) to the block's sums.  kSkipSelf masks the
// lane whose evaluation point is the design point itself (lane l of the block
// starting at `first` is point first + l).
template <class Kernel, int kDims, bool kSkipSelf, class Coordinates>
[[gnu::always_inline]] inline void walk(const ScaledProblem& p, const Coordinates& c,
                                        std::int64_t begin, std::int64_t end, std::int64_t first,
                                        BlockSums& s) {
  const std::int64_t dims = kDims > 0 ? kDims : p.dims;
  const PointMatrix design = p.design;
  const double* inverse = p.inverse_bandwidths;
  Lanes lane_index[kVectors];
  if constexpr (kSkipSelf) {
    for (int v = 0; v < kVectors; ++v) {
      for (int l = 0; l < kWidth; ++l) lane_index[v][l] = v * kWidth + l;
    }
  }
  for (std::int64_t i = begin; i < end; ++i) {
    Lanes squared[kVectors];
    {
      const double scale = inverse[0];
      const double x = design.at(i, 0);
      for (int v = 0; v < kVectors; ++v) {
        const Lanes u = (x - c.get(0, v)) * scale;
        squared[v] = u * u;
      }
    }
    for (std::int64_t k = 1; k < dims; ++k) {
      const double scale = inverse[k];
      const double x = design.at(i, k);
      for (int v = 0; v < kVectors; ++v) {
        const Lanes u = (x - c.get(k, v)) * scale;
        squared[v] += u * u;
      }
    }
    const double y = p.responses[i];
    for (int v = 0; v < kVectors; ++v) {
      Lanes weight = Kernel::weight(squared[v]);
      if constexpr (kSkipSelf) {
        weight = select(lane_index[v] == static_cast<double>(i - first), Lanes{}, weight);
      }
      s.weights[v] += weight;
      s.weighted[v] += select(weight != 0.0, weight * y, Lanes{});
    }
  }
}

template <class Kernel, int kDims, class Coordinates>
[[gnu::always_inline]] inline void walk_design(const ScaledProblem& p, const Coordinates& c,
                                               std::int64_t first, BlockSums& s, const Poll& poll) {
  const std::int64_t n = p.n_design;
  for (std::int64_t begin = 0; begin < n; begin += kStretch) {
    const std::int64_t end = n - begin < kStretch ? n : begin + kStretch;
    const std::int64_t self_end = first + kBlock;
    if (!p.leave_one_out || end <= first || begin >= self_end) {
      walk<Kernel, kDims, false>(p, c, begin, end, first, s);
    } else {
      const std::int64_t a = begin > first ? begin : first;
      const std::int64_t b = end < self_end ? end : self_end;
      walk<Kernel, kDims, false>(p, c, begin, a, first, s);
      walk<Kernel, kDims, true>(p, c, a, b, first, s);
      walk<Kernel, kDims, false>(p, c, b, end, first, s);
    }
    poll();
  }
}

template <class Kernel>
void sums(const ScaledProblem& p, std::int64_t first, std::int64_t last, double* weight_sums,
          double* weighted_sums, const Poll& poll) {
  const std::int64_t dims = p.dims;
  std::vector<double> copy;
  if (dims > 3) copy.resize(static_cast<std::size_t>(dims) * kBlock);
  for (std::int64_t block = first; block < last; block += kBlock) {
    const int count = last - block < kBlock ? static_cast<int>(last - block) : kBlock;
    // Lanes past the last point repeat it; they are never stored.
    const auto point = [&](int lane) { return block + (lane < count ? lane : count - 1); };
    // Lanes are filled from arrays: element writes into an unset vector read
    // as uses of unset values.
    const auto gather = [&](auto value_of_lane, int v) {
      double lanes[kWidth];
      for (int l = 0; l < kWidth; ++l) lanes[l] = value_of_lane(point(v * kWidth + l));
      return simd::load<Lanes>(lanes);
    };
    BlockSums s;
    for (int v = 0; v < kVectors; ++v) {
      s.weights[v] = gather([&](std::int64_t j) { return weight_sums[j - first]; }, v);
      s.weighted[v] = gather([&](std::int64_t j) { return weighted_sums[j - first]; }, v);
    }
    const auto fill = [&](auto& c) {
      for (std::int64_t k = 0; k < (dims < 3 ? dims : 3); ++k) {
        for (int v = 0; v < kVectors; ++v) {
          c.values[k][v] = gather([&](std::int64_t j) { return p.eval.at(j, k); }, v);
        }
      }
    };
    switch (dims) {
      case 1: {
        RegisterCoordinates<1> c;
        fill(c);
        walk_design<Kernel, 1>(p, c, block, s, poll);
        break;
      }
      case 2: {
        RegisterCoordinates<2> c;
        fill(c);
        walk_design<Kernel, 2>(p, c, block, s, poll);
        break;
      }
      case 3: {
        RegisterCoordinates<3> c;
        fill(c);
        walk_design<Kernel, 3>(p, c, block, s, poll);
        break;
      }
      default: {
        for (std::int64_t k = 0; k < dims; ++k) {
          for (int l = 0; l < kBlock; ++l) {
            copy[static_cast<std::size_t>(k) * kBlock + l] = p.eval.at(point(l), k);
          }
        }
        walk_design<Kernel, 0>(p, MemoryCoordinates{copy.data()}, block, s, poll);
        break;
      }
    }
    for (int l = 0; l < count; ++l) {
      weight_sums[block - first + l] = s.weights[l / kWidth][l % kWidth];
      weighted_sums[block - first + l] = s.weighted[l / kWidth][l % kWidth];
    }
  }
}

void sums_kernel(int kernel_code, const ScaledProblem& p, std::int64_t first, std::int64_t last,
                 double* weight_sums, double* weighted_sums, const Poll& poll) {
  switch (kernel_code) {
    case TARPO_KERNEL_BOX:
      return sums<Box>(p, first, last, weight_sums, weighted_sums, poll);
    case TARPO_KERNEL_COSINE:
      return sums<Cosine>(p, first, last, weight_sums, weighted_sums, poll);
    case TARPO_KERNEL_TRIANGULAR:
      return sums<Triangular>(p, first, last, weight_sums, weighted_sums, poll);
    case TARPO_KERNEL_EPANECHNIKOV:
      return sums<Epanechnikov>(p, first, last, weight_sums, weighted_sums, poll);
    case TARPO_KERNEL_BIWEIGHT:
      return sums<Biweight>(p, first, last, weight_sums, weighted_sums, poll);
    case TARPO_KERNEL_TRIWEIGHT:
      return sums<Triweight>(p, first, last, weight_sums, weighted_sums, poll);
    case TARPO_KERNEL_GAUSSIAN:
      return sums<Gaussian>(p, first, last, weight_sums, weighted_sums, poll);
    default:
      return;
  }
}

}  // namespace scaled
}  // namespace
}  // namespace tarpo::regression

#endif  // TARPO_REGRESSION_SCALED_SWEEP_H
