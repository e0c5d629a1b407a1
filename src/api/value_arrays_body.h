// The body of each per-set unit behind value_arrays.h: included once by each,
// built with that set's flags.
//
// The Gumbel, BB1, BB6 and BB7 forms run over lanes (archimedean/
// generator_catalogue.h); a lane whose argument lies outside (0, 1), whose
// form meets a special value or whose result is not a normal double is
// recomputed by the exported scalar routine itself, so that it keeps that
// routine's bits, the sign of a NaN included (which follows the order the
// compiler chose for that routine's own code).  So are all elements of a call
// whose parameters are not finite or beyond 2^64, and all of BB2 and BB3,
// whose forms are in long double.  Kernels 1 and 3 to 6 are arithmetic and
// selects, the same over lanes as in the scalar kernels; kernels 2 and 7 use
// the C library's cos and exp, whose bits no vector form reproduces, and call
// the exported kernels.  CondB6Prob's double-double form (archimedean/
// nested_gumbel.h) runs over lanes for the parameters it serves; a lane with
// u, v or w outside (0, 1) or whose form meets a special value or leaves the
// double-double range is recomputed by CondB6Prob itself.
#ifndef TARPO_API_VALUE_ARRAYS_BODY_H
#define TARPO_API_VALUE_ARRAYS_BODY_H

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "api/value_arrays.h"
#include "archimedean/generator_catalogue.h"
#include "archimedean/nested_gumbel_form.h"
#include "regression/kernel_catalogue.h"
#include "simd/double_double.h"
#include "simd/lanes.h"
#include "tarpo.h"

namespace tarpo::api {
namespace {

using simd::Lanes;
using simd::Special;
constexpr int kWidth = simd::kNativeWidth;

double scalar_value(int function, double t, double delta, double theta) {
  switch (function) {
    case TARPO_PHI_PRIME_BB1:
      return PhiPrimeBB1(t, delta, theta);
    case TARPO_PHI_PRIME_PRIME_BB1:
      return PhiPrimePrimeBB1(t, delta, theta);
    case TARPO_PHI_PRIME_BB2:
      return PhiPrimeBB2(t, delta, theta);
    case TARPO_PHI_PRIME_PRIME_BB2:
      return PhiPrimePrimeBB2(t, delta, theta);
    case TARPO_PHI_PRIME_BB3:
      return PhiPrimeBB3(t, delta, theta);
    case TARPO_PHI_PRIME_PRIME_BB3:
      return PhiPrimePrimeBB3(t, delta, theta);
    case TARPO_PHI_PRIME_BB6:
      return PhiPrimeBB6(t, delta, theta);
    case TARPO_PHI_PRIME_PRIME_BB6:
      return PhiPrimePrimeBB6(t, delta, theta);
    case TARPO_PHI_PRIME_BB7:
      return PhiPrimeBB7(t, delta, theta);
    case TARPO_PHI_PRIME_PRIME_BB7:
      return PhiPrimePrimeBB7(t, delta, theta);
    case TARPO_PHI_PRIME_GUMBEL:
      return PhiPrimeGumbel(t, delta);
    case TARPO_PHI_PRIME_PRIME_GUMBEL:
      return PhiPrimePrimeGumbel(t, delta);
    case TARPO_KC_GUMBEL:
      return KCGumbel(t, delta);
    default:
      return PrimeKCGumbel(t, delta);
  }
}

// The special lanes of y = form(x) recomputed by `scalar`.
template <class Scalar>
[[gnu::always_inline]] inline Lanes finish(Lanes x, Lanes y, Special<Lanes>& special,
                                           const Scalar& scalar) {
  special.mark(~simd::inside_open_unit(x) | ~simd::normal_size(y));
  simd::recompute_special(special, [&](int l) { y[l] = scalar(x[l]); });
  return y;
}

// The first `count` lanes from `from`; the others hold 1/2, which every
// form takes, and are never stored.
[[gnu::always_inline]] inline Lanes load_part(const double* from, std::int64_t count) {
  if (count >= kWidth) return simd::load<Lanes>(from);
  Lanes x = simd::splat<Lanes>(0.5);
  for (int l = 0; l < count; ++l) x[l] = from[l];
  return x;
}

[[gnu::always_inline]] inline void store_part(double* to, Lanes y, std::int64_t count) {
  if (count >= kWidth) return simd::store(to, y);
  for (int l = 0; l < count; ++l) to[l] = y[l];
}

// out[i] = form(t[i]) a vector at a time, the last one a part.  Each vector
// is read before it is written, so out may be t.
template <class Form, class Scalar>
void map_lanes(std::int64_t n, const double* t, double* out, const Form& form,
               const Scalar& scalar) {
  std::int64_t i = 0;
  // Two vectors a step, their forms side by side: each form is a long chain
  // of dependent operations, and two independent ones keep the units busy.
  for (; i + 2 * kWidth <= n; i += 2 * kWidth) {
    const Lanes x0 = simd::load<Lanes>(t + i);
    const Lanes x1 = simd::load<Lanes>(t + i + kWidth);
    Special<Lanes> special0;
    Special<Lanes> special1;
    const Lanes y0 = form(x0, special0);
    const Lanes y1 = form(x1, special1);
    simd::store(out + i, finish(x0, y0, special0, scalar));
    simd::store(out + i + kWidth, finish(x1, y1, special1, scalar));
  }
  for (; i + kWidth <= n; i += kWidth) {
    const Lanes x = simd::load<Lanes>(t + i);
    Special<Lanes> special;
    simd::store(out + i, finish(x, form(x, special), special, scalar));
  }
  if (i == n) return;
  const Lanes x = load_part(t + i, n - i);
  Special<Lanes> special;
  store_part(out + i, finish(x, form(x, special), special, scalar), n - i);
}

// The first or second function of a lane family over the array.
template <class Forms, bool kSecond, class Scalar>
void family_values(std::int64_t n, const double* t, double delta, double theta, double* out,
                   const Scalar& scalar) {
  const typename Forms::Parameters q = Forms::parameters(delta, theta);
  map_lanes(
      n, t, out,
      [&](Lanes x, Special<Lanes> & s) __attribute__((always_inline)) {
        const typename Forms::template Parts<Lanes> p = Forms::parts(x, q, s);
        if constexpr (kSecond) {
          return Forms::second(q, p, s);
        } else {
          return Forms::first(q, p, s);
        }
      },
      scalar);
}

void generator_values(int function, std::int64_t n, const double* t, double delta, double theta,
                      double* out) {
  namespace a = archimedean;
  const auto scalar = [=](double x) { return scalar_value(function, x, delta, theta); };
  const auto run = [&](auto forms, auto second) {
    family_values<decltype(forms), decltype(second)::value>(n, t, delta, theta, out, scalar);
  };
  using First = std::false_type;
  using Second = std::true_type;
  const bool lanes = a::lanes_take_parameter(delta) && a::lanes_take_parameter(theta);
  switch (lanes ? function : -1) {
    case TARPO_PHI_PRIME_BB1:
      return run(a::Bb1Forms{}, First{});
    case TARPO_PHI_PRIME_PRIME_BB1:
      return run(a::Bb1Forms{}, Second{});
    case TARPO_PHI_PRIME_BB6:
      return run(a::Bb6Forms{}, First{});
    case TARPO_PHI_PRIME_PRIME_BB6:
      return run(a::Bb6Forms{}, Second{});
    case TARPO_PHI_PRIME_BB7:
      return run(a::Bb7Forms{}, First{});
    case TARPO_PHI_PRIME_PRIME_BB7:
      return run(a::Bb7Forms{}, Second{});
    case TARPO_PHI_PRIME_GUMBEL:
      return run(a::GumbelForms{}, First{});
    case TARPO_PHI_PRIME_PRIME_GUMBEL:
      return run(a::GumbelForms{}, Second{});
    case TARPO_KC_GUMBEL:
      return run(a::KendallGumbelForms{}, First{});
    case TARPO_PRIME_KC_GUMBEL:
      return run(a::KendallGumbelForms{}, Second{});
    default:
      for (std::int64_t i = 0; i < n; ++i) out[i] = scalar(t[i]);
  }
}

// The operations kernels 1 and 3 to 6 take, on lanes.
struct LaneSelect {
  [[gnu::always_inline]] static Lanes select(simd::LaneMask test, Lanes yes, Lanes no) {
    return simd::select<Lanes>(test, yes, no);
  }
  [[gnu::always_inline]] static Lanes positive_part(Lanes x) { return simd::positive_part(x); }
};

template <class Kernel>
void map_kernel(std::int64_t n, const double* x, double* out) {
  std::int64_t i = 0;
  for (; i + kWidth <= n; i += kWidth) {
    simd::store(out + i, Kernel::weight(simd::load<Lanes>(x + i)));
  }
  if (i != n) store_part(out + i, Kernel::weight(load_part(x + i, n - i)), n - i);
}

void kernel_values(int kernel, std::int64_t n, const double* x, double* out) {
  namespace r = regression;
  switch (kernel) {
    case TARPO_KERNEL_BOX:
      return map_kernel<r::Box<LaneSelect>>(n, x, out);
    case TARPO_KERNEL_COSINE:
      for (std::int64_t i = 0; i < n; ++i) out[i] = kernel2(x[i]);
      return;
    case TARPO_KERNEL_TRIANGULAR:
      return map_kernel<r::Triangular<LaneSelect>>(n, x, out);
    case TARPO_KERNEL_EPANECHNIKOV:
      return map_kernel<r::Epanechnikov<LaneSelect>>(n, x, out);
    case TARPO_KERNEL_BIWEIGHT:
      return map_kernel<r::Biweight<LaneSelect>>(n, x, out);
    case TARPO_KERNEL_TRIWEIGHT:
      return map_kernel<r::Triweight<LaneSelect>>(n, x, out);
    default:
      for (std::int64_t i = 0; i < n; ++i) out[i] = kernel7(x[i]);
  }
}

// One vector of CondB6Prob's results; special lanes by CondB6Prob itself.
[[gnu::always_inline]] inline void cond_b6_lanes(const archimedean::NestedParameters& q, Lanes u,
                                                 Lanes v, Lanes w, Lanes& prob, Lanes& deriv) {
  namespace a = archimedean;
  Special<Lanes> special;
  special.mark(
      ~(simd::inside_open_unit(u) & simd::inside_open_unit(v) & simd::inside_open_unit(w)));
  const a::NestedValues<Lanes> r =
      a::nested_values(q, a::nested_pair_parts(q, u, v, special), w, special);
  prob = r.prob;
  deriv = r.prob_deriv;
  simd::recompute_special(special, [&](int l) {
    double value;
    double slope;
    CondB6Prob(u[l], v[l], w[l], q.outer, q.inner, &value, &slope);
    prob[l] = value;
    deriv[l] = slope;
  });
}

// A vector at a time, the last one a part.  One call site keeps the long
// form once in the code.
void cond_b6_prob_values(std::int64_t n, const double* u, const double* v, const double* w,
                         double outer, double inner, double* prob, double* prob_deriv) {
  if (!archimedean::nested_split_serves(outer, inner)) {
    for (std::int64_t i = 0; i < n; ++i) {
      double value;
      double slope;
      CondB6Prob(u[i], v[i], w[i], outer, inner, &value, &slope);
      prob[i] = value;
      if (prob_deriv != nullptr) prob_deriv[i] = slope;
    }
    return;
  }
  const archimedean::NestedParameters q = archimedean::nested_parameters(outer, inner);
  for (std::int64_t i = 0; i < n; i += kWidth) {
    const std::int64_t count = n - i;
    Lanes value;
    Lanes slope;
    cond_b6_lanes(q, load_part(u + i, count), load_part(v + i, count), load_part(w + i, count),
                  value, slope);
    store_part(prob + i, value, count);
    if (prob_deriv != nullptr) store_part(prob_deriv + i, slope, count);
  }
}

constexpr ValueArrays value_arrays() {
  return {kWidth, generator_values, kernel_values, cond_b6_prob_values};
}

}  // namespace
}  // namespace tarpo::api

#endif  // TARPO_API_VALUE_ARRAYS_BODY_H
