// The library's AVX2 unit of empirical counts (see vector_targets.h).
#include "vector_targets.h"
#if defined(TARPO_R_VECTOR_VARIANTS)
#include "target_avx2.h"

// The library's unit, compiled for that target.
#include "lib/src/empirical/empirical_counts_avx2.cpp"
#endif
