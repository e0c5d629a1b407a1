// The sweeps of kreg for processors with AVX-512F (see vector_targets.h).
#include "vector_targets.h"
#if defined(TARPO_R_VECTOR_VARIANTS)
#include "target_avx512.h"

// The library's unit, compiled for that target.
#include "lib/src/regression/sweep_avx512.cpp"
#endif
