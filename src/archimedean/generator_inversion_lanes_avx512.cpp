// The chain of generator inversions for processors with AVX-512F; built with -mavx512f -mavx2
// -mfma.
#if defined(__x86_64__)
#if !defined(__AVX512F__) || !defined(__FMA__)
#error "this unit must be built with -mavx512f -mavx2 -mfma"
#endif

#include "archimedean/generator_inversion_lanes_body.h"

namespace tarpo::archimedean::avx512 {
const GeneratorInversionLanes kGeneratorInversionLanes = inversion_lanes::table();
}
#endif
