// The package's build of the Gaussian sweep: R compiles every unit with the
// same portable flags, so the variant built with -mavx2 -mfma is left out and
// the portable sweep (what processors without fused multiply-add run) serves
// every processor.
#include "regression/nadaraya_watson.h"

#if defined(TARPO_FUSED_GAUSSIAN)

namespace tarpo::regression {

bool fused_multiply_add_available() { return false; }

void sweep_gaussian_fused(const RegressionProblem& problem) {
  nadaraya_watson_portable(7, problem);
}

}  // namespace tarpo::regression

#endif
