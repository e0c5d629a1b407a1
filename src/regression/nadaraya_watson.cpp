// The one dispatcher of the sweeps: the variant is picked once per call, from
// what the processor runs.
#include "regression/nadaraya_watson.h"

#include "common/cpu_features.h"

namespace tarpo::regression {

void nadaraya_watson(int kernel_code, const RegressionProblem& problem) {
  TARPO_FOR_THIS_PROCESSOR(sweep)(kernel_code, problem);
}

}  // namespace tarpo::regression
