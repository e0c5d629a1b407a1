// Doubles side by side in the compiler's generic vectors, and the multiply-add
// policies the vector math is written over.  Everything here lives in an
// anonymous namespace: the translation units that include it are built for
// different instruction sets, and no two of them may share a copy.
#ifndef TARPO_SIMD_LANES_H
#define TARPO_SIMD_LANES_H

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarpo::simd {
namespace {

// Adding it rounds a double of magnitude below 2^51 to an integer, which then
// sits in the low bits (the shift of the exponential's reduction, and of
// whole numbers into the bits of a double).
inline constexpr double kShifter = 0x1.8p52;
// ln 2 in two parts: the high one has 32 significant bits, so its product by
// any whole number below 2^20 (or a sixteenth of one) is exact.
inline constexpr double kLn2Hi = 6.93147180369123816490e-01;
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kLog2e = 1.4426950408889634074;

// The width of one register of the instruction set this unit is built for:
// vectors of this width are passed in registers under every calling
// convention, so no vector crosses a call in a form that depends on the flags.
#if defined(__AVX512F__)
inline constexpr int kNativeWidth = 8;
#elif defined(__AVX__)
inline constexpr int kNativeWidth = 4;
#else
inline constexpr int kNativeWidth = 2;
#endif

template <int W>
struct Width {
  typedef double Value __attribute__((vector_size(W * sizeof(double))));
  typedef std::int64_t Mask __attribute__((vector_size(W * sizeof(double))));
  typedef std::uint64_t Bits __attribute__((vector_size(W * sizeof(double))));
};

using Lanes = Width<kNativeWidth>::Value;
using LaneMask = Width<kNativeWidth>::Mask;
using LaneBits = Width<kNativeWidth>::Bits;

template <class V>
inline constexpr int kWidthOf = static_cast<int>(sizeof(V) / sizeof(double));
template <class V>
using MaskOf = typename Width<kWidthOf<V>>::Mask;
template <class V>
using BitsOf = typename Width<kWidthOf<V>>::Bits;

template <class V>
[[gnu::always_inline]] inline V splat(double value) {
  return V{} + value;
}

template <class V>
[[gnu::always_inline]] inline V load(const double* from) {
  V v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void store(double* to, V v) {
  std::memcpy(to, &v, sizeof v);
}

// Lane by lane `mask ? yes : no`, for masks from vector comparisons.
template <class V>
[[gnu::always_inline]] inline V select(MaskOf<V> mask, V yes, V no) {
  return reinterpret_cast<V>((mask & reinterpret_cast<MaskOf<V>>(yes)) |
                             (~mask & reinterpret_cast<MaskOf<V>>(no)));
}

template <class V>
[[gnu::always_inline]] inline V abs(V x) {
  return reinterpret_cast<V>(reinterpret_cast<BitsOf<V>>(x) & 0x7fffffffffffffffu);
}

// Lane by lane `x < low ? low : x` and `x > high ? high : x`: a NaN lane
// stays NaN.  The x86 instructions return their second operand when either is
// NaN, hence the order.  The AVX-512 intrinsics are taken in their masked
// forms throughout: the plain ones start from an undefined vector, which gcc
// 12 reports as possibly uninitialised.
template <class V>
[[gnu::always_inline]] inline V at_least(V x, V low) {
#if defined(__AVX512F__)
  if constexpr (kWidthOf<V> == 8) return _mm512_mask_max_pd(x, 0xff, low, x);
#endif
#if defined(__AVX__)
  if constexpr (kWidthOf<V> == 4) return _mm256_max_pd(low, x);
#endif
#if defined(__SSE2__)
  if constexpr (kWidthOf<V> == 2) return _mm_max_pd(low, x);
#endif
  return select<V>(x < low, low, x);
}

template <class V>
[[gnu::always_inline]] inline V at_most(V x, V high) {
#if defined(__AVX512F__)
  if constexpr (kWidthOf<V> == 8) return _mm512_mask_min_pd(x, 0xff, high, x);
#endif
#if defined(__AVX__)
  if constexpr (kWidthOf<V> == 4) return _mm256_min_pd(high, x);
#endif
#if defined(__SSE2__)
  if constexpr (kWidthOf<V> == 2) return _mm_min_pd(high, x);
#endif
  return select<V>(x > high, high, x);
}

// Lane by lane `x > 0 ? x : +0`: NaN, -0 and negative lanes give +0.  One
// maximum where the comparison and the select take two operations: the x86
// instructions return their second operand, here the zero, when either is NaN
// or both are zeros.
template <class V>
[[gnu::always_inline]] inline V positive_part(V x) {
#if defined(__AVX512F__)
  // Masked with every lane: gcc's plain form starts from an undefined
  // vector, which its flow analysis reports as an uninitialised read.
  if constexpr (kWidthOf<V> == 8) return _mm512_mask_max_pd(x, 0xff, x, V{});
#endif
#if defined(__AVX__)
  if constexpr (kWidthOf<V> == 4) return _mm256_max_pd(x, V{});
#endif
#if defined(__SSE2__)
  if constexpr (kWidthOf<V> == 2) return _mm_max_pd(x, V{});
#endif
  return select<V>(x > 0.0, x, V{});
}

template <class V>
[[gnu::always_inline]] inline V at_least(V x, double low) {
  return at_least(x, splat<V>(low));
}

template <class V>
[[gnu::always_inline]] inline V at_most(V x, double high) {
  return at_most(x, splat<V>(high));
}

// Correctly rounded, like std::sqrt.
template <class V>
[[gnu::always_inline]] inline V sqrt(V x) {
#if defined(__AVX512F__)
  if constexpr (kWidthOf<V> == 8) return _mm512_mask_sqrt_pd(x, 0xff, x);
#endif
#if defined(__AVX__)
  if constexpr (kWidthOf<V> == 4) return _mm256_sqrt_pd(x);
#endif
#if defined(__SSE2__)
  if constexpr (kWidthOf<V> == 2) return _mm_sqrt_pd(x);
#endif
  for (int l = 0; l < kWidthOf<V>; ++l) x[l] = __builtin_sqrt(x[l]);
  return x;
}

// a * b + c with two roundings.  The library is built without contraction, so
// this is what the plain scalar loop computes.
struct PlainMultiplyAdd {
  template <class V>
  [[gnu::always_inline]] static V apply(V a, V b, V c) {
    return a * b + c;
  }
};

// a * b + c with one rounding, for units built with FMA.
struct FusedMultiplyAdd {
  template <class V>
  [[gnu::always_inline]] static V apply(V a, V b, V c) {
#if defined(__AVX512F__)
    if constexpr (kWidthOf<V> == 8) return _mm512_fmadd_pd(a, b, c);
#endif
#if defined(__FMA__)
    if constexpr (kWidthOf<V> == 4) return _mm256_fmadd_pd(a, b, c);
    if constexpr (kWidthOf<V> == 2) return _mm_fmadd_pd(a, b, c);
#endif
    for (int l = 0; l < kWidthOf<V>; ++l) a[l] = __builtin_fma(a[l], b[l], c[l]);
    return a;
  }
};

// The policy a routine whose contract allows fusing takes in this unit: fused
// where the instruction set has it, plain elsewhere.
#if defined(__FMA__)
using NativeMultiplyAdd = FusedMultiplyAdd;
#else
using NativeMultiplyAdd = PlainMultiplyAdd;
#endif

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_LANES_H
