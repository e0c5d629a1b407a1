// The exported generator derivatives: each one calls its inline form.
#include "archimedean/generator_catalogue.h"

#include "tarpo.h"

namespace archimedean = tarpo::archimedean;

double PhiPrimeBB1(double t, double delta, double theta) {
  return archimedean::phi_prime_bb1(t, delta, theta);
}
double PhiPrimePrimeBB1(double t, double delta, double theta) {
  return archimedean::phi_prime_prime_bb1(t, delta, theta);
}
double PhiPrimeBB2(double t, double delta, double theta) {
  return archimedean::phi_prime_bb2(t, delta, theta);
}
double PhiPrimePrimeBB2(double t, double delta, double theta) {
  return archimedean::phi_prime_prime_bb2(t, delta, theta);
}
double PhiPrimeBB3(double t, double delta, double theta) {
  return archimedean::phi_prime_bb3(t, delta, theta);
}
double PhiPrimePrimeBB3(double t, double delta, double theta) {
  return archimedean::phi_prime_prime_bb3(t, delta, theta);
}
double PhiPrimeBB6(double t, double delta, double theta) {
  return archimedean::phi_prime_bb6(t, delta, theta);
}
double PhiPrimePrimeBB6(double t, double delta, double theta) {
  return archimedean::phi_prime_prime_bb6(t, delta, theta);
}
double PhiPrimeBB7(double t, double delta, double theta) {
  return archimedean::phi_prime_bb7(t, delta, theta);
}
double PhiPrimePrimeBB7(double t, double delta, double theta) {
  return archimedean::phi_prime_prime_bb7(t, delta, theta);
}
double PhiPrimeGumbel(double t, double delta) { return archimedean::phi_prime_gumbel(t, delta); }
double PhiPrimePrimeGumbel(double t, double delta) {
  return archimedean::phi_prime_prime_gumbel(t, delta);
}
double KCGumbel(double t, double delta) { return archimedean::kendall_gumbel(t, delta); }
double PrimeKCGumbel(double t, double delta) { return archimedean::kendall_prime_gumbel(t, delta); }
