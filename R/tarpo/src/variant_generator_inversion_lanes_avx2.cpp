// The chain of generator inversions in vector lanes for processors with AVX2 and FMA (see
// vector_targets.h).
#include "vector_targets.h"
#if defined(TARPO_R_VECTOR_VARIANTS)
#include "target_avx2.h"

// The library's unit, compiled for that target.
#include "lib/src/archimedean/generator_inversion_lanes_avx2.cpp"
#endif
