// The nested Gumbel lanes for any processor of the architecture (SSE2 on x86-64).
#include "archimedean/nested_gumbel_lanes_body.h"

namespace tarpo::archimedean::baseline {
const NestedGumbelLanes kNestedGumbelLanes = lanes::table();
}
