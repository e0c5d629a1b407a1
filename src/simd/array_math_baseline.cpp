// The vector math for any processor of the architecture (SSE2 on x86-64).
#include "simd/array_math_body.h"

namespace tarpo::simd::baseline {
const ArrayMath kArrayMath = array_math();
}
