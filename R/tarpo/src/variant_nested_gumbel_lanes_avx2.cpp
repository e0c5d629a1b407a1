// The nested Gumbel form over vector lanes for processors with AVX2 and FMA (see
// vector_targets.h).
#include "vector_targets.h"
#if defined(TARPO_R_VECTOR_VARIANTS)
#include "target_avx2.h"

// The library's unit, compiled for that target.
#include "lib/src/archimedean/nested_gumbel_lanes_avx2.cpp"
#endif
