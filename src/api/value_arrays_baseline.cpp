// The value routines over arrays for the architecture's base instruction set.
#include "api/value_arrays_body.h"

namespace tarpo::api::baseline {
const ValueArrays kValueArrays = value_arrays();
}
