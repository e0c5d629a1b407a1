// The vector math of each instruction set applied to arrays, so that callers
// built for any set (the tests among them) can run every variant.
#ifndef TARPO_SIMD_ARRAY_MATH_H
#define TARPO_SIMD_ARRAY_MATH_H

#include <cstddef>

namespace tarpo::simd {

// y[i] = f(x[i]) for i < n, one vector of the set's width at a time.
using ArrayFunction = void (*)(const double* x, double* y, std::size_t n);

// The exponential, the quarter-circle cosine and the logarithm of one
// instruction set, with each multiply-add policy it has; the fused entries are
// null without FMA.
struct ArrayMath {
  int width;  // doubles per vector
  ArrayFunction exp_plain;
  ArrayFunction exp_fused;
  ArrayFunction cos_plain;
  ArrayFunction cos_fused;
  ArrayFunction log_plain;
  ArrayFunction log_fused;
};

namespace baseline {
extern const ArrayMath kArrayMath;
}
#if defined(__x86_64__)
namespace avx2 {
extern const ArrayMath kArrayMath;
}
namespace avx512 {
extern const ArrayMath kArrayMath;
}
#endif

}  // namespace tarpo::simd

#endif  // TARPO_SIMD_ARRAY_MATH_H
