// The seven kernels of kreg, each defined once over a value type and its
// operations: the scalar catalogue below and the sweeps' lanes are the same
// definitions.  Every support test is an ordered comparison, so a NaN argument
// fails it: kernels 1 to 6 give 0 for NaN, the Gaussian gives NaN.  Values are
// computed before the support test, so that over lanes each kernel is a select.
// Where the value is 1 - x the test x < 1 is the test 1 - x > 0 (1 - x rounds
// to a positive number for every x below 1, to +0 or below from 1 on, to NaN
// for NaN), so Epanechnikov's kernel is the positive part of 1 - x: one
// maximum over lanes where a comparison and a select are two operations.
// Measured on AMD EPYC (AVX-512 and AVX2 paths): the maximum runs on the
// adders, the comparison and the select beside the multipliers.  Biweight and
// triweight, whose products load the multipliers, measured up to 3% slower
// with it, and so did triangular on the AVX2 path (11% faster on AVX-512); they
// keep the select.
#ifndef TARPO_REGRESSION_KERNEL_CATALOGUE_H
#define TARPO_REGRESSION_KERNEL_CATALOGUE_H

#include <cmath>

namespace tarpo::regression {
// Each unit keeps its own instantiations: the sweeps' units are built for
// different instruction sets.
namespace {

// `Math` gives the operations on the value type V: select(test, yes, no),
// positive_part (x > 0 ? x : +0), exp and cos (the last only for arguments in [0, pi/2)).
// `kSquared` says whether the kernel takes squared distance / bandwidth or distance / bandwidth.

// Kernels 1 to 3 take distance / bandwidth and vanish at 0 and from 1 on.
template <class V>
auto inside_open_unit(V x) {
  return (x > 0.0) & (x < 1.0);
}

template <class Math>
struct Box {
  static constexpr bool kSquared = false;
  template <class V>
  static V weight(V x) {
    return Math::select(inside_open_unit(x), V{} + 0.5, V{});
  }
};

// The factor is the decimal literal, a little below pi/2: the kernel stays
// positive (about 1.79e-9) just below x = 1.  The product rounds once; the
// cosine sees it only inside the support, so it never meets an argument
// outside its quarter circle.
template <class Math>
struct Cosine {
  static constexpr bool kSquared = false;
  template <class V>
  static V weight(V x) {
    const auto inside = inside_open_unit(x);
    return Math::select(inside, Math::cos(Math::select(inside, 1.570796325 * x, V{})), V{});
  }
};

// 1 - |x|, where x is positive: 1 - x.
template <class Math>
struct Triangular {
  static constexpr bool kSquared = false;
  template <class V>
  static V weight(V x) {
    return Math::select(inside_open_unit(x), 1.0 - x, V{});
  }
};

// Kernels 4 to 7 take squared distance / bandwidth; 4 to 6 have no lower limit.
template <class Math>
struct Epanechnikov {
  static constexpr bool kSquared = true;
  template <class V>
  static V weight(V x) {
    return Math::positive_part(1.0 - x);
  }
};

template <class Math>
struct Biweight {
  static constexpr bool kSquared = true;
  template <class V>
  static V weight(V x) {
    const V s = 1.0 - x;
    return Math::select(x < 1.0, s * s, V{});
  }
};

template <class Math>
struct Triweight {
  static constexpr bool kSquared = true;
  template <class V>
  static V weight(V x) {
    const V s = 1.0 - x;
    return Math::select(x < 1.0, s * s * s, V{});
  }
};

template <class Math>
struct Gaussian {
  static constexpr bool kSquared = true;
  template <class V>
  static V weight(V x) {
    return Math::exp(-0.5 * x);
  }
};

// One double at a time, with the C library's exp and cos.
struct ScalarMath {
  static double select(bool test, double yes, double no) { return test ? yes : no; }
  static double positive_part(double x) { return x > 0.0 ? x : 0.0; }
  static double exp(double x) { return std::exp(x); }
  static double cos(double x) { return std::cos(x); }
};

inline double box(double x) { return Box<ScalarMath>::weight(x); }
inline double cosine(double x) { return Cosine<ScalarMath>::weight(x); }
inline double triangular(double x) { return Triangular<ScalarMath>::weight(x); }
inline double epanechnikov(double x) { return Epanechnikov<ScalarMath>::weight(x); }
inline double biweight(double x) { return Biweight<ScalarMath>::weight(x); }
inline double triweight(double x) { return Triweight<ScalarMath>::weight(x); }
inline double gaussian(double x) { return Gaussian<ScalarMath>::weight(x); }

}  // namespace
}  // namespace tarpo::regression

#endif  // TARPO_REGRESSION_KERNEL_CATALOGUE_H
