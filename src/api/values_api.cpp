// The value routines over arrays: the checks, the chunks and their threads;
// api/value_arrays_*.cpp compute the chunks.
#include <algorithm>
#include <cstdint>

#include "api/parallel.h"
#include "api/status_guard.h"
#include "api/value_arrays.h"
#include "common/cpu_features.h"
#include "tarpo.h"

namespace tarpo::api {
namespace {

constexpr std::int64_t kValueChunk = 16384;
constexpr std::int64_t kCondChunk = 4096;

// The variant of the processor, picked once per call.
const ValueArrays& value_arrays() { return TARPO_FOR_THIS_PROCESSOR(kValueArrays); }

// f(begin, count) over chunks of kValueChunk elements.
template <class Function>
void map_chunks(const Run_settings& settings, std::int64_t n, Function f) {
  auto body = [&](std::int64_t c, Checkpoint&) {
    const std::int64_t begin = c * kValueChunk;
    f(begin, std::min(n, begin + kValueChunk) - begin);
  };
  parallel_for(settings, chunk_count(n, kValueChunk), body);
}

void generator_values(const Run_settings& settings, int function, std::int64_t n, const double* t,
                      double delta, double theta, double* out) {
  const ValueArrays& arrays = value_arrays();
  map_chunks(settings, n, [&](std::int64_t begin, std::int64_t count) {
    arrays.generator(function, count, t + begin, delta, theta, out + begin);
  });
}

void kernel_values(const Run_settings& settings, int kernel, std::int64_t n, const double* x,
                   double* out) {
  const ValueArrays& arrays = value_arrays();
  map_chunks(settings, n, [&](std::int64_t begin, std::int64_t count) {
    arrays.kernel(kernel, count, x + begin, out + begin);
  });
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
    const ValueArrays& arrays = value_arrays();
    auto body = [&](std::int64_t c, Checkpoint&) {
      const std::int64_t begin = c * kCondChunk;
      arrays.cond_b6_prob(std::min(n, begin + kCondChunk) - begin, u + begin, v + begin, w + begin,
                          outer, inner, prob + begin,
                          prob_deriv != nullptr ? prob_deriv + begin : nullptr);
    };
    parallel_for(settings, chunk_count(n, kCondChunk), body);
  });
}
