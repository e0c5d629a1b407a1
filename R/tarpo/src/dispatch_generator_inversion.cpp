// The library's generator inversion unit, choosing among the variants the package
// builds (see vector_targets.h).
#include "vector_targets.h"

// Compiled after it: it defines TARPO_BASELINE_ONLY where the variants are not built.
#include "lib/src/archimedean/generator_inversion.cpp"
