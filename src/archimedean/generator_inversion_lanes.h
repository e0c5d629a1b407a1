// inverseDerivPhiBB's chain of Newton solves in vector lanes, once per
// instruction set (generator_inversion_lanes_*.cpp); generator_inversion.cpp
// picks the set once per call.
#ifndef TARPO_ARCHIMEDEAN_GENERATOR_INVERSION_LANES_H
#define TARPO_ARCHIMEDEAN_GENERATOR_INVERSION_LANES_H

#include "archimedean/newton_solver.h"

namespace tarpo::archimedean {

struct GeneratorInversionLanes {
  // Solves targets[0 .. count-1] of `family` as inverseDerivPhiBB does, each
  // from where the one before ended, and returns true; returns false, having
  // written nothing, for a family or parameters the lanes do not serve.
  bool (*invert)(int family, const double* targets, int count, double delta, double theta,
                 const NewtonControls& controls, double* t_out, int* status);
};

// Whether the Gumbel solves take the low-latency pair (two-part logarithms
// and exponentials, within a few ulp of the catalogue's) for delta.
inline bool low_latency_gumbel_serves(double delta) { return delta >= 1 && delta <= 100; }

namespace baseline {
extern const GeneratorInversionLanes kGeneratorInversionLanes;
}
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
namespace avx2 {
extern const GeneratorInversionLanes kGeneratorInversionLanes;
}
namespace avx512 {
extern const GeneratorInversionLanes kGeneratorInversionLanes;
}
#endif

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_GENERATOR_INVERSION_LANES_H
