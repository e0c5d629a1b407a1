// The library's nested Gumbel unit, choosing among the variants the package
// builds (see vector_targets.h).
#include "vector_targets.h"

// Compiled after it: it defines TARPO_BASELINE_ONLY where the variants are not built.
#include "lib/src/archimedean/nested_gumbel.cpp"
