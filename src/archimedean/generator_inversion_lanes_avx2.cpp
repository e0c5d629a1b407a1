// The chain of generator inversions for processors with AVX2 and FMA; built with -mavx2 -mfma.
#if defined(__x86_64__)
#if !defined(__AVX2__) || !defined(__FMA__)
#error "this unit must be built with -mavx2 -mfma"
#endif

#include "archimedean/generator_inversion_lanes_body.h"

namespace tarpo::archimedean::avx2 {
const GeneratorInversionLanes kGeneratorInversionLanes = inversion_lanes::table();
}
#endif
