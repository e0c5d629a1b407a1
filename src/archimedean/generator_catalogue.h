// First and second derivatives of the Archimedean generators, and the Kendall
// function of the Gumbel family, as inline functions for the solvers' loops.
//
// Each formula is evaluated in its closed form exactly as written, without
// algebraic simplification: the form decides what comes out at t = 0, t = 1
// and outside (0, 1) (the BB3 quotient is 0/0 = NaN at t = 1, where the
// simplified form would be finite), and hosts rely on those values.
#ifndef TARPO_ARCHIMEDEAN_GENERATOR_CATALOGUE_H
#define TARPO_ARCHIMEDEAN_GENERATOR_CATALOGUE_H

#include <cmath>

#include "archimedean/newton_solver.h"

namespace tarpo::archimedean {

// Each family's formulas are written once, over the parts that its first and
// second derivatives have in common.  The pair functions form those parts
// once for both, so they give exactly the values of the two single functions.

// BB1, generator (t^(-theta) - 1)^delta.
struct Bb1Parts {
  double base;      // t^(-theta) - 1
  double base_pow;  // base^(delta - 1)
};

inline Bb1Parts bb1_parts(double t, double delta, double theta) {
  const double base = std::pow(t, -theta) - 1;
  return {base, std::pow(base, delta - 1)};
}

inline double bb1_first(double t, double delta, double theta, const Bb1Parts& p) {
  return -delta * theta * std::pow(t, -1 - theta) * p.base_pow;
}

inline double bb1_second(double t, double delta, double theta, const Bb1Parts& p) {
  return delta * (delta - 1) * theta * theta * std::pow(t, -2 - 2 * theta) *
             std::pow(p.base, delta - 2) -
         delta * theta * (-1 - theta) * std::pow(t, -2 - theta) * p.base_pow;
}

inline double phi_prime_bb1(double t, double delta, double theta) {
  return bb1_first(t, delta, theta, bb1_parts(t, delta, theta));
}

inline double phi_prime_prime_bb1(double t, double delta, double theta) {
  return bb1_second(t, delta, theta, bb1_parts(t, delta, theta));
}

inline ValueAndSlope phi_prime_pair_bb1(double t, double delta, double theta) {
  const Bb1Parts p = bb1_parts(t, delta, theta);
  return {bb1_first(t, delta, theta, p), bb1_second(t, delta, theta, p)};
}

// BB2, generator exp(delta (t^(-theta) - 1)) - 1.  The first derivative forms
// t^(-theta) as t * t^(-1 - theta) so that one power serves both factors; the
// second takes t^(-theta) as a power of its own, so the two share nothing.
inline double phi_prime_bb2(double t, double delta, double theta) {
  const double p = std::pow(t, -1 - theta);
  return -delta * theta * p * std::exp(delta * (t * p - 1));
}

inline double phi_prime_prime_bb2(double t, double delta, double theta) {
  const double t_pow = std::pow(t, -theta);
  const double e = std::exp(delta * (t_pow - 1));
  return delta * delta * theta * theta * std::pow(t, -2 - 2 * theta) * e -
         delta * theta * (-1 - theta) * e * t_pow / t / t;
}

inline ValueAndSlope phi_prime_pair_bb2(double t, double delta, double theta) {
  return {phi_prime_bb2(t, delta, theta), phi_prime_prime_bb2(t, delta, theta)};
}

// BB3, generator exp(delta L^theta) - 1 with L = -log(t).  The quotient by
// t log(t) is kept: at t = 1 it is 0/0.
struct Bb3Parts {
  double log_t;
  double lead;   // delta theta L^theta exp(delta L^theta)
  double l_pow;  // L^theta
};

inline Bb3Parts bb3_parts(double t, double delta, double theta) {
  const double log_t = std::log(t);
  const double l_pow = std::pow(-log_t, theta);
  return {log_t, delta * theta * l_pow * std::exp(delta * l_pow), l_pow};
}

inline double bb3_first(double t, const Bb3Parts& p) { return p.lead / (t * p.log_t); }

inline double bb3_second(double t, double delta, double theta, const Bb3Parts& p) {
  return p.lead * (theta - 1 + delta * theta * p.l_pow - p.log_t) / p.log_t / p.log_t / t / t;
}

inline double phi_prime_bb3(double t, double delta, double theta) {
  return bb3_first(t, bb3_parts(t, delta, theta));
}

inline double phi_prime_prime_bb3(double t, double delta, double theta) {
  return bb3_second(t, delta, theta, bb3_parts(t, delta, theta));
}

inline ValueAndSlope phi_prime_pair_bb3(double t, double delta, double theta) {
  const Bb3Parts p = bb3_parts(t, delta, theta);
  return {bb3_first(t, p), bb3_second(t, delta, theta, p)};
}

// BB6, generator (-log(1 - (1 - t)^theta))^delta.  One power w = s^theta gives
// s^(theta - 1) = w / s and s^(theta - 2) = w / s / s; (w - 1)^2 is a product.
struct Bb6Parts {
  double s;        // 1 - t
  double w;        // s^theta
  double log_1mw;  // log(1 - w)
};

inline Bb6Parts bb6_parts(double t, double theta) {
  const double s = 1 - t;
  const double w = std::pow(s, theta);
  return {s, w, std::log(1 - w)};
}

inline double bb6_first(double delta, double theta, const Bb6Parts& p) {
  return -delta * theta * (p.w / p.s) * std::pow(-p.log_1mw, delta - 1) / (1 - p.w);
}

inline double bb6_second(double delta, double theta, const Bb6Parts& p) {
  const double w = p.w;
  return delta * theta * (w / p.s / p.s) * std::pow(-p.log_1mw, delta - 2) *
         ((delta - 1) * theta * w - p.log_1mw * (theta - 1 + w)) / ((w - 1) * (w - 1));
}

inline double phi_prime_bb6(double t, double delta, double theta) {
  return bb6_first(delta, theta, bb6_parts(t, theta));
}

inline double phi_prime_prime_bb6(double t, double delta, double theta) {
  return bb6_second(delta, theta, bb6_parts(t, theta));
}

inline ValueAndSlope phi_prime_pair_bb6(double t, double delta, double theta) {
  const Bb6Parts p = bb6_parts(t, theta);
  return {bb6_first(delta, theta, p), bb6_second(delta, theta, p)};
}

// BB7, generator (1 - (1 - t)^theta)^(-delta) - 1, with the same single power w.
struct Bb7Parts {
  double s;  // 1 - t
  double w;  // s^theta
};

inline Bb7Parts bb7_parts(double t, double theta) {
  const double s = 1 - t;
  return {s, std::pow(s, theta)};
}

inline double bb7_first(double delta, double theta, const Bb7Parts& p) {
  return -delta * theta * (p.w / p.s) * std::pow(1 - p.w, -1 - delta);
}

inline double bb7_second(double delta, double theta, const Bb7Parts& p) {
  const double w = p.w;
  return delta * theta * (w / p.s / p.s) * std::pow(1 - w, -2 - delta) *
         (theta - 1 + w + delta * theta * w);
}

inline double phi_prime_bb7(double t, double delta, double theta) {
  return bb7_first(delta, theta, bb7_parts(t, theta));
}

inline double phi_prime_prime_bb7(double t, double delta, double theta) {
  return bb7_second(delta, theta, bb7_parts(t, theta));
}

inline ValueAndSlope phi_prime_pair_bb7(double t, double delta, double theta) {
  const Bb7Parts p = bb7_parts(t, theta);
  return {bb7_first(delta, theta, p), bb7_second(delta, theta, p)};
}

// Gumbel, generator L^delta with L = -log(t).  The second derivative keeps
// L^(delta - 2) L apart from L^(delta - 1).
inline double gumbel_first(double t, double delta, double l) {
  return -delta * std::pow(l, delta - 1) / t;
}

inline double gumbel_second(double t, double delta, double l) {
  const double l_pow = std::pow(l, delta - 2);
  return delta * (l_pow * l + (delta - 1) * l_pow) / t / t;
}

inline double phi_prime_gumbel(double t, double delta) {
  return gumbel_first(t, delta, -std::log(t));
}

inline double phi_prime_prime_gumbel(double t, double delta) {
  return gumbel_second(t, delta, -std::log(t));
}

inline ValueAndSlope phi_prime_pair_gumbel(double t, double delta) {
  const double l = -std::log(t);
  return {gumbel_first(t, delta, l), gumbel_second(t, delta, l)};
}

// Kendall function of the Gumbel family, K(t) = t - phi(t) / phi'(t), and K'.
inline double kendall_gumbel(double t, double delta) { return t - t * std::log(t) / delta; }

inline double kendall_prime_gumbel(double t, double delta) { return 1 - (std::log(t) + 1) / delta; }

inline ValueAndSlope kendall_pair_gumbel(double t, double delta) {
  const double log_t = std::log(t);
  return {t - t * log_t / delta, 1 - (log_t + 1) / delta};
}

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_GENERATOR_CATALOGUE_H
