// The chain of generator inversions in vector lanes for processors with AVX-512 (see
// vector_targets.h).
#include "vector_targets.h"
#if defined(TARPO_R_VECTOR_VARIANTS)
#include "target_avx512.h"

// The library's unit, compiled for that target.
#include "lib/src/archimedean/generator_inversion_lanes_avx512.cpp"
#endif
