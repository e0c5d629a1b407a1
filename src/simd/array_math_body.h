// The body of each per-set unit behind array_math.h: included once by each,
// built with that set's flags.
#ifndef TARPO_SIMD_ARRAY_MATH_BODY_H
#define TARPO_SIMD_ARRAY_MATH_BODY_H

#include <cstddef>

#include "simd/array_math.h"
#include "simd/cos.h"
#include "simd/exp.h"
#include "simd/lanes.h"
#include "simd/log.h"

namespace tarpo::simd {
namespace {

template <Lanes (*kFunction)(Lanes)>
void apply(const double* x, double* y, std::size_t n) {
  constexpr auto kWidth = static_cast<std::size_t>(kNativeWidth);
  std::size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) store(y + i, kFunction(load<Lanes>(x + i)));
  if (i == n) return;
  // The last, partial vector, padded with zeros.  It is held in vectors, not
  // arrays of doubles: a vector's alignment is declared, and so honoured by
  // every stack frame, the sanitizers' fake frames included; an array's is
  // raised by the compiler at will, which those frames need not give.
  Lanes in{};
  for (std::size_t l = 0; i + l < n; ++l) in[l] = x[i + l];
  const Lanes out = kFunction(in);
  for (std::size_t l = 0; i + l < n; ++l) y[i + l] = out[l];
}

template <DoubleDouble<Lanes> (*kParts)(Lanes)>
void apply_parts(const double* x, double* hi, double* lo, std::size_t n) {
  constexpr auto kWidth = static_cast<std::size_t>(kNativeWidth);
  for (std::size_t i = 0; i < n; i += kWidth) {
    Lanes in = splat<Lanes>(1.0);
    for (std::size_t l = 0; l < kWidth && i + l < n; ++l) in[l] = x[i + l];
    const DoubleDouble<Lanes> out = kParts(in);
    for (std::size_t l = 0; l < kWidth && i + l < n; ++l)
      hi[i + l] = out.hi[l], lo[i + l] = out.lo[l];
  }
}

DoubleDouble<Lanes> log_parts_plain(Lanes x) { return log_parts_of_normal<PlainMultiplyAdd>(x); }
#if defined(__FMA__)
DoubleDouble<Lanes> log_parts_fused(Lanes x) { return log_parts_of_normal<FusedMultiplyAdd>(x); }
#endif
#if defined(__AVX512F__) && defined(__FMA__)
DoubleDouble<Lanes> log_parts_table(Lanes x) { return log_parts_by_table(x, Lanes{}); }
#endif

Lanes exp_plain(Lanes x) { return exp<PlainMultiplyAdd>(x); }
Lanes cos_plain(Lanes x) { return cos_quarter<PlainMultiplyAdd>(x); }
Lanes log_plain(Lanes x) { return log<PlainMultiplyAdd>(x); }
#if defined(__FMA__)
Lanes exp_fused(Lanes x) { return exp<FusedMultiplyAdd>(x); }
Lanes cos_fused(Lanes x) { return cos_quarter<FusedMultiplyAdd>(x); }
Lanes log_fused(Lanes x) { return log<FusedMultiplyAdd>(x); }
#endif

constexpr ArrayMath array_math() {
#if defined(__FMA__)
  constexpr PartsFunction kFusedParts = apply_parts<log_parts_fused>;
#else
  constexpr PartsFunction kFusedParts = nullptr;
#endif
#if defined(__AVX512F__) && defined(__FMA__)
  constexpr PartsFunction kTableParts = apply_parts<log_parts_table>;
#else
  constexpr PartsFunction kTableParts = nullptr;
#endif
#if defined(__FMA__)
  return {kNativeWidth,     apply<exp_plain>, apply<exp_fused>, apply<cos_plain>,
          apply<cos_fused>, apply<log_plain>, apply<log_fused>, apply_parts<log_parts_plain>,
          kFusedParts,      kTableParts};
#else
  return {kNativeWidth, apply<exp_plain>, nullptr, apply<cos_plain>,
          nullptr,      apply<log_plain>, nullptr, apply_parts<log_parts_plain>,
          kFusedParts,  kTableParts};
#endif
}

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_ARRAY_MATH_BODY_H
