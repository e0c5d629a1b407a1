// The value routines over arrays: one loop per function.
#include <algorithm>
#include <cstdint>

#include "api/parallel.h"
#include "api/status_guard.h"
#include "regression/kernel_catalogue.h"
#include "tarpo.h"

namespace tarpo::api {
namespace {

constexpr std::int64_t kValueChunk = 16384;
constexpr std::int64_t kCondChunk = 4096;

// out[i] = f(in[i]) over chunks of `size` elements.
template <class Function>
void map_values(const Run_settings& settings, std::int64_t n, std::int64_t size, const double* in,
                double* out, Function f) {
  auto body = [&](std::int64_t c, Checkpoint&) {
    const std::int64_t begin = c * size;
    const std::int64_t end = std::min(n, begin + size);
    for (std::int64_t i = begin; i < end; ++i) out[i] = f(in[i]);
  };
  parallel_for(settings, chunk_count(n, size), body);
}

// Each element by a direct call of the scalar routine itself: where two NaNs
// meet in a product, the sign of the result follows the order the compiler
// chose for that routine's own code, so only its own code gives the same bits.
void generator_values(const Run_settings& settings, int function, std::int64_t n, const double* t,
                      double delta, double theta, double* out) {
  const auto run = [&](auto f) { map_values(settings, n, kValueChunk, t, out, f); };
  switch (function) {
    case TARPO_PHI_PRIME_BB1:
      return run([=](double x) { return PhiPrimeBB1(x, delta, theta); });
    case TARPO_PHI_PRIME_PRIME_BB1:
      return run([=](double x) { return PhiPrimePrimeBB1(x, delta, theta); });
    case TARPO_PHI_PRIME_BB2:
      return run([=](double x) { return PhiPrimeBB2(x, delta, theta); });
    case TARPO_PHI_PRIME_PRIME_BB2:
      return run([=](double x) { return PhiPrimePrimeBB2(x, delta, theta); });
    case TARPO_PHI_PRIME_BB3:
      return run([=](double x) { return PhiPrimeBB3(x, delta, theta); });
    case TARPO_PHI_PRIME_PRIME_BB3:
      return run([=](double x) { return PhiPrimePrimeBB3(x, delta, theta); });
    case TARPO_PHI_PRIME_BB6:
      return run([=](double x) { return PhiPrimeBB6(x, delta, theta); });
    case TARPO_PHI_PRIME_PRIME_BB6:
      return run([=](double x) { return PhiPrimePrimeBB6(x, delta, theta); });
    case TARPO_PHI_PRIME_BB7:
      return run([=](double x) { return PhiPrimeBB7(x, delta, theta); });
    case TARPO_PHI_PRIME_PRIME_BB7:
      return run([=](double x) { return PhiPrimePrimeBB7(x, delta, theta); });
    case TARPO_PHI_PRIME_GUMBEL:
      return run([=](double x) { return PhiPrimeGumbel(x, delta); });
    case TARPO_PHI_PRIME_PRIME_GUMBEL:
      return run([=](double x) { return PhiPrimePrimeGumbel(x, delta); });
    case TARPO_KC_GUMBEL:
      return run([=](double x) { return KCGumbel(x, delta); });
    case TARPO_PRIME_KC_GUMBEL:
      return run([=](double x) { return PrimeKCGumbel(x, delta); });
  }
}

void kernel_values(const Run_settings& settings, int kernel, std::int64_t n, const double* x,
                   double* out) {
  namespace r = regression;
  const auto run = [&](auto f) { map_values(settings, n, kValueChunk, x, out, f); };
  switch (kernel) {
    case TARPO_KERNEL_BOX:
      return run([](double v) { return r::box(v); });
    case TARPO_KERNEL_COSINE:
      return run([](double v) { return r::cosine(v); });
    case TARPO_KERNEL_TRIANGULAR:
      return run([](double v) { return r::triangular(v); });
    case TARPO_KERNEL_EPANECHNIKOV:
      return run([](double v) { return r::epanechnikov(v); });
    case TARPO_KERNEL_BIWEIGHT:
      return run([](double v) { return r::biweight(v); });
    case TARPO_KERNEL_TRIWEIGHT:
      return run([](double v) { return r::triweight(v); });
    default:
      return run([](double v) { return r::gaussian(v); });
  }
}

}  // namespace
}  // namespace tarpo::api

extern "C" tarpo_status tarpo_generator_values(int function, int64_t n, const double* t,
                                               double delta, double theta, double* out,
                                               const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_generator_values";
    const Run_settings settings = read_options(kRoutine, options);
    if (function < TARPO_PHI_PRIME_BB1 || function > TARPO_PRIME_KC_GUMBEL) {
      invalid(kRoutine, "function", "must be a tarpo_generator_function, from 0 to 13");
    }
    require_count(kRoutine, "n", n);
    require_array(kRoutine, "t", t, n);
    require_array(kRoutine, "out", out, n);
    generator_values(settings, function, n, t, delta, theta, out);
  });
}

extern "C" tarpo_status tarpo_kernel_values(int kernel, int64_t n, const double* x, double* out,
                                            const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_kernel_values";
    const Run_settings settings = read_options(kRoutine, options);
    if (kernel < TARPO_KERNEL_BOX || kernel > TARPO_KERNEL_GAUSSIAN) {
      invalid(kRoutine, "kernel", "must be a tarpo_kernel code, from 1 to 7");
    }
    require_count(kRoutine, "n", n);
    require_array(kRoutine, "x", x, n);
    require_array(kRoutine, "out", out, n);
    kernel_values(settings, kernel, n, x, out);
  });
}

extern "C" tarpo_status tarpo_cond_b6_prob_values(int64_t n, const double* u, const double* v,
                                                  const double* w, double outer, double inner,
                                                  double* prob, double* prob_deriv,
                                                  const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_cond_b6_prob_values";
    const Run_settings settings = read_options(kRoutine, options);
    require_count(kRoutine, "n", n);
    require_array(kRoutine, "u", u, n);
    require_array(kRoutine, "v", v, n);
    require_array(kRoutine, "w", w, n);
    require_array(kRoutine, "prob", prob, n);
    auto body = [&](std::int64_t c, Checkpoint&) {
      const std::int64_t begin = c * kCondChunk;
      const std::int64_t end = std::min(n, begin + kCondChunk);
      for (std::int64_t i = begin; i < end; ++i) {
        double value;
        double slope;
        CondB6Prob(u[i], v[i], w[i], outer, inner, &value, &slope);
        prob[i] = value;
        if (prob_deriv != nullptr) prob_deriv[i] = slope;
      }
    };
    parallel_for(settings, chunk_count(n, kCondChunk), body);
  });
}
