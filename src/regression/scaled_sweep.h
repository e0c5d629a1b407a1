// The length-scale sums over blocks of evaluation points, for the units that
// build them for one instruction set each (scaled_sweep_*.cpp).  Everything
// is in an anonymous namespace: each unit keeps its own copy.
#ifndef TARPO_REGRESSION_SCALED_SWEEP_H
#define TARPO_REGRESSION_SCALED_SWEEP_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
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

// Vectors of evaluation points per block: enough independent chains to hide
// the latency of the exponential's series, few enough to stay in registers
// (32 of them with AVX-512, where 4 vectors measured 20% faster than 2).
#if defined(__AVX512F__)
inline constexpr int kVectors = 4;
#elif defined(__AVX__)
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

// Vector v of a block from value_of_lane(lane); lanes are filled from an
// array: element writes into an unset vector read as uses of unset values.
template <class ValueOfLane>
[[gnu::always_inline]] inline Lanes gather(ValueOfLane value_of_lane, int v) {
  double lanes[kWidth];
  for (int l = 0; l < kWidth; ++l) lanes[l] = value_of_lane(v * kWidth + l);
  return simd::load<Lanes>(lanes);
}

struct BlockSums {
  Lanes weights[kVectors];
  Lanes weighted[kVectors];
};

// The weights of design point i at the block's points, lane by lane.
template <class Kernel, int kDims, class Coordinates>
[[gnu::always_inline]] inline void weigh(const ScaledProblem& p, const Coordinates& c,
                                         std::int64_t i, Lanes (&weight)[kVectors]) {
  const std::int64_t dims = kDims > 0 ? kDims : p.dims;
  const PointMatrix design = p.design;
  const double* inverse = p.inverse_bandwidths;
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
  for (int v = 0; v < kVectors; ++v) weight[v] = Kernel::weight(squared[v]);
}

// Lane l of vector v holds the number v * kWidth + l.
[[gnu::always_inline]] inline void lane_numbers(Lanes (&index)[kVectors]) {
  for (int v = 0; v < kVectors; ++v) {
    for (int l = 0; l < kWidth; ++l) index[v][l] = v * kWidth + l;
  }
}

// Adds design points [begin, end) to the block's sums.  kSkipSelf masks the
// lane whose evaluation point is the design point itself (lane l of the block
// starting at `first` is point first + l).
template <class Kernel, int kDims, bool kSkipSelf, class Coordinates>
[[gnu::always_inline]] inline void walk(const ScaledProblem& p, const Coordinates& c,
                                        std::int64_t begin, std::int64_t end, std::int64_t first,
                                        BlockSums& s) {
  Lanes lane_index[kVectors];
  if constexpr (kSkipSelf) lane_numbers(lane_index);
  for (std::int64_t i = begin; i < end; ++i) {
    Lanes weight[kVectors];
    weigh<Kernel, kDims>(p, c, i, weight);
    const double y = p.responses[i];
    for (int v = 0; v < kVectors; ++v) {
      if constexpr (kSkipSelf) {
        weight[v] = select(lane_index[v] == static_cast<double>(i - first), Lanes{}, weight[v]);
      }
      s.weights[v] += weight[v];
      s.weighted[v] += select(weight[v] != 0.0, weight[v] * y, Lanes{});
    }
  }
}

// The block's lanes hold design points as well (rows of a tile pair) and
// design points [begin, end) are columns: each weight goes to its row's sums
// and, summed over the block's vectors, to the column's lane partials,
// kWidth doubles per column in column_weights and column_weighted.  Lanes
// from `count` on repeat the block's last point; kMaskTail keeps them out of
// the columns.
template <class Kernel, int kDims, bool kMaskTail, class Coordinates>
[[gnu::always_inline]] inline void walk_columns(const ScaledProblem& p, const Coordinates& c,
                                                const Lanes (&row_y)[kVectors], int count,
                                                std::int64_t begin, std::int64_t end, BlockSums& s,
                                                double* column_weights, double* column_weighted) {
  LaneMask present[kVectors];
  if constexpr (kMaskTail) {
    Lanes lane_index[kVectors];
    lane_numbers(lane_index);
    for (int v = 0; v < kVectors; ++v) present[v] = lane_index[v] < static_cast<double>(count);
  }
  for (std::int64_t j = begin; j < end; ++j) {
    Lanes weight[kVectors];
    weigh<Kernel, kDims>(p, c, j, weight);
    const double y = p.responses[j];
    Lanes to_column{}, to_column_weighted{};
    for (int v = 0; v < kVectors; ++v) {
      if constexpr (kMaskTail) weight[v] = select(present[v], weight[v], Lanes{});
      const LaneMask weighted = weight[v] != 0.0;
      s.weights[v] += weight[v];
      s.weighted[v] += select(weighted, weight[v] * y, Lanes{});
      to_column += weight[v];
      to_column_weighted += select(weighted, weight[v] * row_y[v], Lanes{});
    }
    double* w = column_weights + (j - begin) * kWidth;
    double* wy = column_weighted + (j - begin) * kWidth;
    simd::store(w, simd::load<Lanes>(w) + to_column);
    simd::store(wy, simd::load<Lanes>(wy) + to_column_weighted);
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

// Calls body(c, std::integral_constant<int, kDims>{}) with the coordinates of
// points block + lane of `points` (lanes from `count` on repeat the last
// point), held in registers for up to 3 coordinates and in `copy` (dims x
// kBlock doubles) beyond.
template <class Body>
[[gnu::always_inline]] inline void with_coordinates(const PointMatrix& points, std::int64_t dims,
                                                    std::int64_t block, int count,
                                                    std::vector<double>& copy, Body body) {
  const auto point = [&](int lane) { return block + (lane < count ? lane : count - 1); };
  const auto fill = [&](auto& c) {
    for (std::int64_t k = 0; k < dims; ++k) {
      for (int v = 0; v < kVectors; ++v) {
        c.values[k][v] = gather([&](int lane) { return points.at(point(lane), k); }, v);
      }
    }
  };
  switch (dims) {
    case 1: {
      RegisterCoordinates<1> c;
      fill(c);
      return body(c, std::integral_constant<int, 1>{});
    }
    case 2: {
      RegisterCoordinates<2> c;
      fill(c);
      return body(c, std::integral_constant<int, 2>{});
    }
    case 3: {
      RegisterCoordinates<3> c;
      fill(c);
      return body(c, std::integral_constant<int, 3>{});
    }
    default: {
      for (std::int64_t k = 0; k < dims; ++k) {
        for (int l = 0; l < kBlock; ++l) {
          copy[static_cast<std::size_t>(k) * kBlock + l] = points.at(point(l), k);
        }
      }
      return body(MemoryCoordinates{copy.data()}, std::integral_constant<int, 0>{});
    }
  }
}

template <class Kernel>
void sums(const ScaledProblem& p, std::int64_t first, std::int64_t last, double* weight_sums,
          double* weighted_sums, const Poll& poll) {
  std::vector<double> copy;
  if (p.dims > 3) copy.resize(static_cast<std::size_t>(p.dims) * kBlock);
  for (std::int64_t block = first; block < last; block += kBlock) {
    const int count = last - block < kBlock ? static_cast<int>(last - block) : kBlock;
    const auto point = [&](int lane) { return block + (lane < count ? lane : count - 1); };
    BlockSums s;
    for (int v = 0; v < kVectors; ++v) {
      s.weights[v] = gather([&](int lane) { return weight_sums[point(lane) - first]; }, v);
      s.weighted[v] = gather([&](int lane) { return weighted_sums[point(lane) - first]; }, v);
    }
    with_coordinates(p.eval, p.dims, block, count, copy, [&](const auto& c, auto dims) {
      walk_design<Kernel, decltype(dims)::value>(p, c, block, s, poll);
    });
    for (int l = 0; l < count; ++l) {
      weight_sums[block - first + l] = s.weights[l / kWidth][l % kWidth];
      weighted_sums[block - first + l] = s.weighted[l / kWidth][l % kWidth];
    }
  }
}

template <class Kernel>
void pair_sums(const ScaledProblem& p, const TilePair& tiles, const Poll& poll) {
  const bool diagonal = tiles.row_first == tiles.column_first;
  const std::int64_t columns = tiles.column_last - tiles.column_first;
  std::vector<double> copy(static_cast<std::size_t>(p.dims) * kBlock);
  // Each column's partials, lane by lane, reduced once at the end.
  std::vector<double> lanes(2 * static_cast<std::size_t>(columns) * kWidth);
  double* const column_weights = lanes.data();
  double* const column_weighted = lanes.data() + columns * kWidth;
  for (std::int64_t block = tiles.row_first; block < tiles.row_last; block += kBlock) {
    const int count =
        tiles.row_last - block < kBlock ? static_cast<int>(tiles.row_last - block) : kBlock;
    const auto point = [&](int lane) { return block + (lane < count ? lane : count - 1); };
    BlockSums s{};
    Lanes row_y[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      row_y[v] = gather([&](int lane) { return p.responses[point(lane)]; }, v);
    }
    // The walk over columns keeps more in registers than the one-sided walk
    // (the rows' responses, two more sums); its coordinates are read from a
    // copy, as memory operands, which measured a few percent faster.
    for (std::int64_t k = 0; k < p.dims; ++k) {
      for (int l = 0; l < kBlock; ++l) {
        copy[static_cast<std::size_t>(k) * kBlock + l] = p.design.at(point(l), k);
      }
    }
    const auto pairs = [&](const MemoryCoordinates& c, auto dims) {
      constexpr int kDims = decltype(dims)::value;
      // On the diagonal the block's own square goes to its rows alone, each
      // point skipping itself; the columns start after the block.
      std::int64_t begin = tiles.column_first;
      if (diagonal) {
        walk<Kernel, kDims, true>(p, c, block, block + count, block, s);
        begin = block + count;
      }
      for (; begin < tiles.column_last; begin += kStretch) {
        const std::int64_t end =
            tiles.column_last - begin < kStretch ? tiles.column_last : begin + kStretch;
        const std::int64_t offset = (begin - tiles.column_first) * kWidth;
        if (count < kBlock) {
          walk_columns<Kernel, kDims, true>(p, c, row_y, count, begin, end, s,
                                            column_weights + offset, column_weighted + offset);
        } else {
          walk_columns<Kernel, kDims, false>(p, c, row_y, count, begin, end, s,
                                             column_weights + offset, column_weighted + offset);
        }
        poll();
      }
    };
    const MemoryCoordinates c{copy.data()};
    switch (p.dims) {
      case 1:
        pairs(c, std::integral_constant<int, 1>{});
        break;
      case 2:
        pairs(c, std::integral_constant<int, 2>{});
        break;
      case 3:
        pairs(c, std::integral_constant<int, 3>{});
        break;
      default:
        pairs(c, std::integral_constant<int, 0>{});
        break;
    }
    for (int l = 0; l < count; ++l) {
      tiles.row_weights[block - tiles.row_first + l] += s.weights[l / kWidth][l % kWidth];
      tiles.row_weighted[block - tiles.row_first + l] += s.weighted[l / kWidth][l % kWidth];
    }
  }
  for (std::int64_t j = 0; j < columns; ++j) {
    double w = 0, wy = 0;
    for (int l = 0; l < kWidth; ++l) {
      w += column_weights[j * kWidth + l];
      wy += column_weighted[j * kWidth + l];
    }
    tiles.column_weights[j] += w;
    tiles.column_weighted[j] += wy;
  }
}

template <template <class> class Sweep, class... Arguments>
void with_kernel(int kernel_code, Arguments&&... arguments) {
  switch (kernel_code) {
    case TARPO_KERNEL_BOX:
      return Sweep<Box>::run(arguments...);
    case TARPO_KERNEL_COSINE:
      return Sweep<Cosine>::run(arguments...);
    case TARPO_KERNEL_TRIANGULAR:
      return Sweep<Triangular>::run(arguments...);
    case TARPO_KERNEL_EPANECHNIKOV:
      return Sweep<Epanechnikov>::run(arguments...);
    case TARPO_KERNEL_BIWEIGHT:
      return Sweep<Biweight>::run(arguments...);
    case TARPO_KERNEL_TRIWEIGHT:
      return Sweep<Triweight>::run(arguments...);
    case TARPO_KERNEL_GAUSSIAN:
      return Sweep<Gaussian>::run(arguments...);
    default:
      return;
  }
}

template <class Kernel>
struct Sums {
  static void run(const ScaledProblem& p, std::int64_t first, std::int64_t last,
                  double* weight_sums, double* weighted_sums, const Poll& poll) {
    sums<Kernel>(p, first, last, weight_sums, weighted_sums, poll);
  }
};

template <class Kernel>
struct PairSums {
  static void run(const ScaledProblem& p, const TilePair& tiles, const Poll& poll) {
    pair_sums<Kernel>(p, tiles, poll);
  }
};

void sums_kernel(int kernel_code, const ScaledProblem& p, std::int64_t first, std::int64_t last,
                 double* weight_sums, double* weighted_sums, const Poll& poll) {
  with_kernel<Sums>(kernel_code, p, first, last, weight_sums, weighted_sums, poll);
}

void pair_sums_kernel(int kernel_code, const ScaledProblem& p, const TilePair& tiles,
                      const Poll& poll) {
  with_kernel<PairSums>(kernel_code, p, tiles, poll);
}

}  // namespace scaled
}  // namespace
}  // namespace tarpo::regression

#endif  // TARPO_REGRESSION_SCALED_SWEEP_H
