// The value routines over arrays for processors with AVX-512F; built with
// -mavx512f -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX512F__) || !defined(__FMA__)
#error "this unit must be built with -mavx512f -mavx2 -mfma"
#endif

#include "api/value_arrays_body.h"

namespace tarpo::api::avx512 {
const ValueArrays kValueArrays = value_arrays();
}
#endif
