// The sweeps of kreg over the evaluation points, for the units that build them
// for one instruction set each (sweep_*.cpp).  Everything is in an anonymous
// namespace: each unit keeps its own copy.
#ifndef TARPO_REGRESSION_SWEEP_H
#define TARPO_REGRESSION_SWEEP_H

#include <cmath>
#include <cstddef>
#include <type_traits>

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
static_assert(2 * kWidth <= kLanes);

// The kernels' operations on lanes.  Only the cosine and the exponential may
// fuse: the contract of kernels 2 and 7 is an ulp bound, that of the others
// the plain loop's bits.
struct LaneMath {
  [[gnu::always_inline]] static Lanes select(LaneMask test, Lanes yes, Lanes no) {
    return simd::select<Lanes>(test, yes, no);
  }
  [[gnu::always_inline]] static Lanes positive_part(Lanes x) { return simd::positive_part(x); }
  [[gnu::always_inline]] static Lanes exp(Lanes x) { return simd::exp<simd::NativeMultiplyAdd>(x); }
  [[gnu::always_inline]] static Lanes cos(Lanes x) {
    return simd::cos_quarter<simd::NativeMultiplyAdd>(x);
  }
};

// Vectors of evaluation points per block: enough independent sums to hide the
// latency of the additions and to spread the loop's fixed cost (the design
// point's loads, the index), few enough that everything the walk over the
// design points keeps (coordinates, sums, the kernel's constants and the
// temporaries of one step) stays in registers or, past them, in loads from
// the stack frame, never in stores: 16 registers below AVX-512, 32 with it.
// With AVX-512 the cheap kernels take four vectors (measured 20% faster than
// two at 10^4 x 10^4 points on AMD Zen 4, where they are bound by the divider
// and the adders); the exponential and the cosine hold a dozen constants and
// several temporaries per vector, so they take two.  With AVX2 every kernel
// takes two: for the exponential and the cosine, whose constants then come
// from the stack frame, two measured 6 to 12% and 10 to 33% faster than one
// on AMD EPYC (Zen 5, AVX-512) under the AVX2 cap in 1, 3 and 8 coordinates.  SSE2, whose
// vectors are narrower, takes two and four.
template <class Kernel>
inline constexpr bool kTranscendental =
    std::is_same_v<Kernel, Gaussian<LaneMath>> || std::is_same_v<Kernel, Cosine<LaneMath>>;
template <class Kernel>
inline constexpr int kVectorsOf =
#if defined(__AVX512F__)
    kTranscendental<Kernel> ? 2 : 4;
#elif defined(__AVX__)
    2;
#else
    kTranscendental<Kernel> ? 2 : 4;
#endif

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
  alignas(sizeof(Lanes)) const double* rows[kLanes];
  [[gnu::always_inline]] Lanes coordinate(int k, int vector) const {
    Lanes v;
    for (int l = 0; l < kWidth; ++l) v[l] = rows[vector * kWidth + l][k];
    return v;
  }
};

template <int kVectors>
struct Sums {
  Lanes weights[kVectors];
  Lanes weighted_responses[kVectors];
  double weight(int lane) const { return weights[lane / kWidth][lane % kWidth]; }
  double weighted_response(int lane) const {
    return weighted_responses[lane / kWidth][lane % kWidth];
  }
};

// The quotient by the bandwidth, as the plain loop's true division, of the
// distances of vector `vector` of a block.
struct Divide {
  static constexpr bool kSumsOnMultipliers = true;
  double divisor;
  [[gnu::always_inline]] Lanes of(Lanes x, int) const { return x / divisor; }
};

#if defined(__FMA__)
// The cheap kernels' walks are bound by the divider.  By a power of two whose
// reciprocal is a double, multiplying by that reciprocal rounds the same real
// quotient once, so it gives the division's bits for every dividend (zeros,
// infinities, NaN, subnormal and overflowing quotients included).
struct MultiplyByReciprocal {
  static constexpr bool kSumsOnMultipliers = true;
  double reciprocal;
  [[gnu::always_inline]] Lanes of(Lanes x, int) const { return x * reciprocal; }
};

// Any other bandwidth h from 2^-400 to 2^400: the first kDivided vectors of
// a block go to the divider, the others to the multiply-add units, which have
// room beside it, as Markstein's correction of the product by y = RN(1/h):
// q = RN(x y), r = x - q h (exact with FMA), RN(q + r y).  That is RN(x / h)
// whenever quotient and residual are normal numbers.  Why: the last step
// rounds v = x/h + (x/h - q) e once, with e = h y - 1, |e| < 2^-53.  With X
// and H the significands of x and h in [1, 2), a quotient that is not a
// midpoint lies at least 2^-53 / H ulp from one.  If q is one of the two
// doubles around x/h, v crosses a midpoint only if x/h is within about
// 2^-54 ulp of it; then q is half an ulp away and |v - x/h| is below
// (1/2 + 2^-54) H 2^-54 ulp, less than that distance.  If q is farther (up
// to 1.5 ulp, only where X < H), x/h lies at least 2^-52 ulp from the
// midpoint v would have to cross, and |v - x/h| < 1.5 * 2^-53 ulp.  (Also
// checked over every binary32 significand of x against 30,000 divisors, the
// 10,000 whose reciprocals round worst among them, over 2e9 binary64 cases,
// and over binary64 cases near midpoints and where q is 1 to 1.5 ulp off;
// none differed.)
// With h in that range the quotients whose bits the cheap kernels use are
// such: a distance is 0 or at least 2^-537, and a squared distance whose
// quotient is below 2^-54 gives a weight of 1 either way.  Infinite or
// overflowing quotients come out NaN instead of infinite, and both weigh 0;
// the Gaussian, for which they differ, never takes this path.
template <int kDivided>
struct DivideOrRefine {
  static constexpr bool kSumsOnMultipliers = false;
  double divisor;
  double reciprocal;
  [[gnu::always_inline]] Lanes of(Lanes x, int vector) const {
    // One vector each of h and y for every use: a splat adds +0 (exact here,
    // h and y are positive), so the compiler cannot merge it with the
    // broadcast of `x / divisor`, and held two of each (measured with the
    // other changes of this walk).
    const Lanes h = simd::splat<Lanes>(divisor);
    if (vector < kDivided) return x / h;
    using Fused = simd::FusedMultiplyAdd;
    const Lanes y = simd::splat<Lanes>(reciprocal);
    const Lanes product = x * y;
    const Lanes residual = Fused::apply(-product, h, x);
    return Fused::apply(residual, y, product);
  }
};

// The reciprocal of a power of two that has one as a double (|d| from 2^-1023
// to 2^1023), else 0.
double exact_reciprocal(double divisor) {
  int exponent = 0;
  if (!std::isfinite(divisor) || std::fabs(std::frexp(divisor, &exponent)) != 0.5) return 0.0;
  const double reciprocal = 1.0 / divisor;
  return std::isfinite(reciprocal) ? reciprocal : 0.0;
}
#endif

// Vectors of a block that go to the divider where the rest are refined
// products: two of four with AVX-512, one of two with AVX2 (there as fast as
// dividing both, within the noise; a slower divider gains).  On AMD EPYC a
// 512-bit division holds the divider for 4 cycles and takes two issue slots
// of the multiply-add pipes, where a refined quotient takes three; one to four
// divided vectors measured within 3% of each other for Epanechnikov at
// h = 0.75.  Kernels 1 to 3 refine them all: their square
// roots keep the same unit busy.
inline constexpr int kDividedVectors =
#if defined(__AVX512F__)
    2;
#else
    1;
#endif

// A kernel's weight of a distance (squared for kernels 4 to 7) with the
// operations of the plain loop: the square root for kernels 1 to 3, a true
// division by the bandwidth, then the kernel.
template <class Kernel, class Quotient>
struct Weigh {
  static constexpr int kVectors = kVectorsOf<Kernel>;
  // Bound by its quotients, as the cosine and the exponential are not.
  static constexpr bool kCheap = !kTranscendental<Kernel>;
  static constexpr bool kSumsOnMultipliers = kCheap && Quotient::kSumsOnMultipliers;
  // Epanechnikov's weight takes no product, so its multipliers have room for
  // the first coordinate's differences: measured 3% faster with AVX-512 on
  // AMD EPYC at 10^4 x 10^4 points in 3 coordinates, for h = 0.75 and 0.5.
  // Biweight and triweight take one and two products more and are slower so.
  static constexpr bool kFirstDifferenceOnMultipliers =
      std::is_same_v<Kernel, Epanechnikov<LaneMath>>;
  static constexpr int kDivided = Kernel::kSquared ? kDividedVectors : 0;
  Quotient by_bandwidth;
  [[gnu::always_inline]] Lanes argument(Lanes squared, int vector) const {
    return by_bandwidth.of(Kernel::kSquared ? squared : simd::sqrt(squared), vector);
  }
  [[gnu::always_inline]] static Lanes of(Lanes argument) { return Kernel::weight(argument); }
};

// The Gaussian's exp(-0.5 (q / h)) as exp(q / (-2h)): the same argument, as
// -2h is exact and halving a quotient is exact, except where the quotient is
// below 2^-1021 in magnitude, whose exponential is 1 either way (zero,
// infinite and NaN bandwidths give the same zeros, infinities and NaNs).  Only
// for |h| above DBL_MAX / 2 does -2h overflow; there sweep() weighs as above.
template <class Quotient>
struct WeighGaussian {
  static constexpr int kVectors = kVectorsOf<Gaussian<LaneMath>>;
  static constexpr bool kCheap = false;
  static constexpr bool kSumsOnMultipliers = false;
  static constexpr bool kFirstDifferenceOnMultipliers = false;
  Quotient by_minus_twice_bandwidth;
  [[gnu::always_inline]] Lanes argument(Lanes squared, int vector) const {
    return by_minus_twice_bandwidth.of(squared, vector);
  }
  [[gnu::always_inline]] static Lanes of(Lanes argument) { return LaneMath::exp(argument); }
};

// a + b for the weight sums and p - c for the first coordinate's
// differences, rounded once as the addition rounds them.  Where the set has
// FMA and the weight asks for it, they are a * 1 + b and -(c * 1) + p on the
// multiply-add units: the cheap kernels' walks need more additions than the
// adders take per cycle while the multipliers have room.  The 1 is hidden from
// the compiler, which would otherwise turn the multiply-add back into an
// addition.
template <class Weight>
struct Adder {
  static constexpr bool kSums = Weight::kSumsOnMultipliers;
  static constexpr bool kDifferences = Weight::kFirstDifferenceOnMultipliers;
  Lanes one;
  static Adder make() {
    Lanes one = simd::splat<Lanes>(1.0);
#if defined(__FMA__)
    if constexpr (kSums || kDifferences) __asm__("" : "+v"(one));
#endif
    return Adder{one};
  }
  [[gnu::always_inline]] Lanes add(Lanes a, Lanes b) const {
#if defined(__FMA__)
    if constexpr (kSums) return simd::FusedMultiplyAdd::apply(a, one, b);
#endif
    return a + b;
  }
  // p - Lanes{} is the broadcast itself (x - 0 is x, -0 included), where a
  // splat would add +0.
  [[gnu::always_inline]] Lanes first_difference(double p, Lanes c) const {
#if defined(__FMA__)
    if constexpr (kDifferences) return simd::FusedMultiplyAdd::apply(-c, one, p - Lanes{});
#endif
    return p - c;
  }
};

// What one design point adds to every lane, from its weights' arguments.
template <class Weight, int kVectors>
[[gnu::always_inline]] inline void add_design_point(const Lanes (&arguments)[kVectors],
                                                    double response, const Adder<Weight>& adder,
                                                    Sums<kVectors>& s) {
  for (int v = 0; v < kVectors; ++v) {
    const Lanes weight = Weight::of(arguments[v]);
    s.weighted_responses[v] += weight * response;
    s.weights[v] = adder.add(weight, s.weights[v]);
  }
}

// The running sums of a block of points over the design points in ascending
// order, for kDims coordinates, held in registers for the whole walk.  The
// arguments of each design point's weights are formed one step ahead, while
// the kernel of the one before is evaluated: the differences and the division
// then overlap the kernel's chain of operations instead of lengthening it,
// which is what bounds this loop (the processor keeps only so many waiting
// operations in flight).  The last step forms one set more, unused.
template <class Weight, class Points, int kDims>
[[gnu::always_inline]] inline Sums<Weight::kVectors> accumulate_dims(const RegressionProblem& p,
                                                                     const Weight& weigh,
                                                                     const Points& points) {
  constexpr int kVectors = Weight::kVectors;
  const auto adder = Adder<Weight>::make();
  Lanes coords[kDims][kVectors];
  for (int k = 0; k < kDims; ++k) {
    for (int v = 0; v < kVectors; ++v) coords[k][v] = points.coordinate(k, v);
  }
  const auto arguments_of = [&](int i, Lanes(&arguments)[kVectors]) {
    const double* point = p.design + static_cast<std::size_t>(i) * kDims;
    // The plain loop adds the first square to 0, which gives that square's
    // bits: a square is never -0.
    Lanes squared[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      const Lanes difference = adder.first_difference(point[0], coords[0][v]);
      squared[v] = difference * difference;
    }
    for (int k = 1; k < kDims; ++k) {
      for (int v = 0; v < kVectors; ++v) {
        const Lanes difference = point[k] - coords[k][v];
        squared[v] += difference * difference;
      }
    }
    for (int v = 0; v < kVectors; ++v) arguments[v] = weigh.argument(squared[v], v);
  };
  Sums<kVectors> s;
  for (int v = 0; v < kVectors; ++v) s.weights[v] = s.weighted_responses[v] = Lanes{};
  if (p.n_design <= 0) return s;
  Lanes next[kVectors];
  arguments_of(0, next);
  for (int i = 0; i < p.n_design; ++i) {
    Lanes current[kVectors];
    for (int v = 0; v < kVectors; ++v) current[v] = next[v];
    arguments_of(i + 1 < p.n_design ? i + 1 : i, next);
    add_design_point<Weight>(current, p.responses[i], adder, s);
  }
  return s;
}

// The same for any number of coordinates, read from the block or the rows.
template <class Weight, class Points>
[[gnu::always_inline]] inline Sums<Weight::kVectors> accumulate_any(const RegressionProblem& p,
                                                                    const Weight& weigh,
                                                                    const Points& points) {
  constexpr int kVectors = Weight::kVectors;
  const auto adder = Adder<Weight>::make();
  Sums<kVectors> s;
  for (int v = 0; v < kVectors; ++v) s.weights[v] = s.weighted_responses[v] = Lanes{};
  const int n_dims = p.n_dims;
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
    Lanes arguments[kVectors];
    for (int v = 0; v < kVectors; ++v) arguments[v] = weigh.argument(squared[v], v);
    add_design_point<Weight>(arguments, p.responses[i], adder, s);
  }
  return s;
}

// The block's points.  Up to three coordinates are held in registers for the
// whole walk, so they are read from the rows once; more are read again for
// every design point, from the lane block where it is wide enough for a whole
// block, else from the rows.
template <class Weight>
[[gnu::always_inline]] inline Sums<Weight::kVectors> block_sums(const RegressionProblem& p,
                                                                const Weight& weigh, int first) {
  constexpr int kBlock = Weight::kVectors * kWidth;
  const std::size_t stride = static_cast<std::size_t>(p.n_eval < kLanes ? p.n_eval : kLanes);
  if (p.n_dims > 3 && p.lane_block != nullptr && stride >= static_cast<std::size_t>(kBlock)) {
    for (int l = 0; l < kBlock; ++l) {
      const double* row = eval_row(p, lane_point(p, first, l));
      for (int k = 0; k < p.n_dims; ++k)
        p.lane_block[static_cast<std::size_t>(k) * stride + l] = row[k];
    }
    return accumulate_any(p, weigh, LaneBlock{p.lane_block, stride});
  }
  LaneRows rows;
  for (int l = 0; l < kBlock; ++l) rows.rows[l] = eval_row(p, lane_point(p, first, l));
  switch (p.n_dims) {
    case 1:
      return accumulate_dims<Weight, LaneRows, 1>(p, weigh, rows);
    case 2:
      return accumulate_dims<Weight, LaneRows, 2>(p, weigh, rows);
    case 3:
      return accumulate_dims<Weight, LaneRows, 3>(p, weigh, rows);
    default:
      return accumulate_any(p, weigh, rows);
  }
}

// Estimates are stored in ascending order; the first zero weight sum stops the
// sweep with the estimates before it written.
template <class Weight>
void sweep_with(const RegressionProblem& p, const Weight& weigh) {
  constexpr int kBlock = Weight::kVectors * kWidth;
  static_assert(kBlock <= kLanes);
  for (int first = 0; first < p.n_eval; first += kBlock) {
    const auto sums = block_sums(p, weigh, first);
    const int count = p.n_eval - first < kBlock ? p.n_eval - first : kBlock;
    for (int l = 0; l < count; ++l) {
      if (sums.weight(l) == 0.0) common::fail(common::messages::kDivisionByZero);
      p.estimates[first + l] = sums.weighted_response(l) / sums.weight(l);
    }
  }
}

// The cheap kernels are bound by the quotients; the cosine and the exponential
// are not, and take the division alone, as does the baseline, which has no
// FMA for an exact residual: each quotient path is another copy of every walk.
template <template <class> class Weight>
void sweep_by(const RegressionProblem& p, double divisor) {
#if defined(__FMA__)
  if constexpr (Weight<Divide>::kCheap) {
    const double reciprocal = exact_reciprocal(divisor);
    if (reciprocal != 0.0) return sweep_with(p, Weight<MultiplyByReciprocal>{{reciprocal}});
    constexpr int kDivided = Weight<Divide>::kDivided;
    if (kDivided < Weight<Divide>::kVectors && divisor >= 0x1p-400 && divisor <= 0x1p400) {
      return sweep_with(p, Weight<DivideOrRefine<kDivided>>{{divisor, 1.0 / divisor}});
    }
  }
#endif
  sweep_with(p, Weight<Divide>{{divisor}});
}

template <class Kernel>
struct WeighBy {
  template <class Quotient>
  using Weight = Weigh<Kernel, Quotient>;
};

template <class Kernel>
void sweep(const RegressionProblem& p) {
  if constexpr (std::is_same_v<Kernel, Gaussian<LaneMath>>) {
    const double divisor = -2.0 * p.bandwidth;
    if (!std::isinf(divisor) || std::isinf(p.bandwidth)) {
      return sweep_by<WeighGaussian>(p, divisor);
    }
  }
  sweep_by<WeighBy<Kernel>::template Weight>(p, p.bandwidth);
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
