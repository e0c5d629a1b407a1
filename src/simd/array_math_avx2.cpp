// The vector math for processors with AVX2 and FMA; built with -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this unit must be built with -mavx2 -mfma"
#endif

#include "simd/array_math_body.h"

namespace tarpo::simd::avx2 {
const ArrayMath kArrayMath = array_math();
}
#endif
