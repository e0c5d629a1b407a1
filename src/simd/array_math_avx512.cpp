// The vector math for processors with AVX-512F; built with -mavx512f -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX512F__) || !defined(__FMA__)
#error "this unit must be built with -mavx512f -mavx2 -mfma"
#endif

#include "simd/array_math_body.h"

namespace tarpo::simd::avx512 {
const ArrayMath kArrayMath = array_math();
}
#endif
