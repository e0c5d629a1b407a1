// The vector math of each instruction set applied to arrays, so that callers
// built for any set (the tests among them) can run every variant.
#ifndef TARPO_SIMD_ARRAY_MATH_H
#define TARPO_SIMD_ARRAY_MATH_H

#include <cstddef>

namespace tarpo::simd {

// y[i] = f(x[i]) for i < n, one vector of the set's width at a time.
using ArrayFunction = void (*)(const double* x, double* y, std::size_t n);

// hi[i] + lo[i] = ln x[i] in two parts for normal positive x[i], i < n.
using PartsFunction = void (*)(const double* x, double* hi, double* lo, std::size_t n);

// The exponential, the quarter-circle cosine and the logarithm of one
// instruction set, with each multiply-add policy it has, and the two-part
// logarithms of the samplers' lanes; the fused entries are null without FMA,
// the table's without AVX-512.
struct ArrayMath {
  int width;  // doubles per vector
  ArrayFunction exp_plain;
  ArrayFunction exp_fused;
  ArrayFunction cos_plain;
  ArrayFunction cos_fused;
  ArrayFunction log_plain;
  ArrayFunction log_fused;
  PartsFunction log_parts_plain;  // log_parts_of_normal (log.h)
  PartsFunction log_parts_fused;
  PartsFunction log_parts_table;  // log_parts_by_table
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
