// First and second derivatives of the Archimedean generators, and the Kendall
// function of the Gumbel family, as inline functions for the solvers' loops.
//
// Each formula is evaluated in its closed form exactly as written, without
// algebraic simplification: the form decides what comes out at t = 0, t = 1
// and outside (0, 1) (the BB3 quotient is 0/0 = NaN at t = 1, where the
// simplified form would be finite), and hosts rely on those values.
#ifndef TARPO_COPULA_GENERATOR_CATALOGUE_H
#define TARPO_COPULA_GENERATOR_CATALOGUE_H

#include <cmath>

namespace tarpo::copula {

// BB1, generator (t^(-theta) - 1)^delta.
inline double phi_prime_bb1(double t, double delta, double theta) {
  return -delta * theta * std::pow(t, -1 - theta) * std::pow(std::pow(t, -theta) - 1, delta - 1);
}

inline double phi_prime_prime_bb1(double t, double delta, double theta) {
  const double base = std::pow(t, -theta) - 1;
  return delta * (delta - 1) * theta * theta * std::pow(t, -2 - 2 * theta) *
             std::pow(base, delta - 2) -
         delta * theta * (-1 - theta) * std::pow(t, -2 - theta) * std::pow(base, delta - 1);
}

// BB2, generator exp(delta (t^(-theta) - 1)) - 1.  The first derivative forms
// t^(-theta) as t * t^(-1 - theta) so that one power serves both factors.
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

// BB3, generator exp(delta L^theta) - 1 with L = -log(t).  The quotient by
// t log(t) is kept: at t = 1 it is 0/0.
inline double phi_prime_bb3(double t, double delta, double theta) {
  const double l_pow = std::pow(-std::log(t), theta);
  return delta * theta * l_pow * std::exp(delta * l_pow) / (t * std::log(t));
}

inline double phi_prime_prime_bb3(double t, double delta, double theta) {
  const double log_t = std::log(t);
  const double l_pow = std::pow(-log_t, theta);
  return delta * theta * l_pow * std::exp(delta * l_pow) *
         (theta - 1 + delta * theta * l_pow - log_t) / log_t / log_t / t / t;
}

// BB6, generator (-log(1 - (1 - t)^theta))^delta.  One power w = s^theta gives
// s^(theta - 1) = w / s and s^(theta - 2) = w / s / s; (w - 1)^2 is a product.
inline double phi_prime_bb6(double t, double delta, double theta) {
  const double s = 1 - t;
  const double w = std::pow(s, theta);
  return -delta * theta * (w / s) * std::pow(-std::log(1 - w), delta - 1) / (1 - w);
}

inline double phi_prime_prime_bb6(double t, double delta, double theta) {
  const double s = 1 - t;
  const double w = std::pow(s, theta);
  const double log_1mw = std::log(1 - w);
  return delta * theta * (w / s / s) * std::pow(-log_1mw, delta - 2) *
         ((delta - 1) * theta * w - log_1mw * (theta - 1 + w)) / ((w - 1) * (w - 1));
}

// BB7, generator (1 - (1 - t)^theta)^(-delta) - 1, with the same single power w.
inline double phi_prime_bb7(double t, double delta, double theta) {
  const double s = 1 - t;
  const double w = std::pow(s, theta);
  return -delta * theta * (w / s) * std::pow(1 - w, -1 - delta);
}

inline double phi_prime_prime_bb7(double t, double delta, double theta) {
  const double s = 1 - t;
  const double w = std::pow(s, theta);
  return delta * theta * (w / s / s) * std::pow(1 - w, -2 - delta) *
         (theta - 1 + w + delta * theta * w);
}

// Gumbel, generator L^delta with L = -log(t).  The second derivative keeps
// L^(delta - 2) L apart from L^(delta - 1).
inline double phi_prime_gumbel(double t, double delta) {
  return -delta * std::pow(-std::log(t), delta - 1) / t;
}

inline double phi_prime_prime_gumbel(double t, double delta) {
  const double l = -std::log(t);
  const double l_pow = std::pow(l, delta - 2);
  return delta * (l_pow * l + (delta - 1) * l_pow) / t / t;
}

// Kendall function of the Gumbel family, K(t) = t - phi(t) / phi'(t), and K'.
inline double kendall_gumbel(double t, double delta) { return t - t * std::log(t) / delta; }

inline double kendall_prime_gumbel(double t, double delta) { return 1 - (std::log(t) + 1) / delta; }

}  // namespace tarpo::copula

#endif  // TARPO_COPULA_GENERATOR_CATALOGUE_H
