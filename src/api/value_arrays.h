// The value routines over arrays, built once per instruction set: each
// element gets exactly the bits of its scalar routine.
#ifndef TARPO_API_VALUE_ARRAYS_H
#define TARPO_API_VALUE_ARRAYS_H

#include <cstdint>

namespace tarpo::api {

struct ValueArrays {
  int width;  // doubles per vector
  // out[i] = the generator function `function` (a tarpo_generator_function)
  // of t[i], for i < n; out may be t.
  void (*generator)(int function, std::int64_t n, const double* t, double delta, double theta,
                    double* out);
  // out[i] = kernel `kernel` (1 to 7) of x[i], for i < n; out may be x.
  void (*kernel)(int kernel, std::int64_t n, const double* x, double* out);
  // prob[i], prob_deriv[i] = CondB6Prob(u[i], v[i], w[i], outer, inner), for
  // i < n; prob_deriv may be null.
  void (*cond_b6_prob)(std::int64_t n, const double* u, const double* v, const double* w,
                       double outer, double inner, double* prob, double* prob_deriv);
};

namespace baseline {
extern const ValueArrays kValueArrays;
}
#if defined(__x86_64__)
namespace avx2 {
extern const ValueArrays kValueArrays;
}
namespace avx512 {
extern const ValueArrays kValueArrays;
}
#endif

}  // namespace tarpo::api

#endif  // TARPO_API_VALUE_ARRAYS_H
