// The value routines over arrays for processors with AVX2; built with -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this unit must be built with -mavx2 -mfma"
#endif

#include "api/value_arrays_body.h"

namespace tarpo::api::avx2 {
const ValueArrays kValueArrays = value_arrays();
}
#endif
