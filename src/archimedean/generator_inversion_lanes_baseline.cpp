// The chain of generator inversions for any processor of the architecture (SSE2 on x86-64).
#include "archimedean/generator_inversion_lanes_body.h"

namespace tarpo::archimedean::baseline {
const GeneratorInversionLanes kGeneratorInversionLanes = inversion_lanes::table();
}
