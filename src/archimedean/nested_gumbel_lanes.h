// The nested Gumbel conditional distribution in double precision over vector
// lanes and the two samplers built on it, once per instruction set
// (nested_gumbel_lanes_*.cpp); nested_gumbel_lanes() picks the set once per
// call.
#ifndef TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_H
#define TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_H

#include <cstdint>

#include "archimedean/newton_solver.h"

namespace tarpo::archimedean {

struct NestedGumbelLanes {
  // prob[i], prob_deriv[i] = P(W <= w[i] | u[i], v[i]) and its derivative in w.
  void (*values)(std::int64_t n, const double* u, const double* v, const double* w, double outer,
                 double inner, double* prob, double* prob_deriv);
  // getRandomW_B6's draws: each from 0.5 by the shared Newton steps.
  void (*newton_draws)(std::int64_t n, const double* targets, const double* u, const double* v,
                       double outer, double inner, const NewtonControls& controls, double* w,
                       int* status);
  // bracketed_draw() of each draw; evaluations may be null.
  void (*bracketed_draws)(std::int64_t n, const double* targets, const double* u, const double* v,
                          double outer, double inner, double* w, std::int32_t* evaluations);
};

// Whether the vector form serves these parameters: 1 < outer <= inner, both
// finite.  At outer = 1 the third variable is independent of the pair and the
// long double form gives w itself, which the Newton steps then meet exactly.
inline bool lanes_serve(double outer, double inner) {
  return outer > 1 && inner >= outer && inner < 1e300;
}

// The set of the widest instruction set the processor runs.
const NestedGumbelLanes& nested_gumbel_lanes();

namespace baseline {
extern const NestedGumbelLanes kNestedGumbelLanes;
}
#if defined(__x86_64__) && !defined(TARPO_BASELINE_ONLY)
namespace avx2 {
extern const NestedGumbelLanes kNestedGumbelLanes;
}
namespace avx512 {
extern const NestedGumbelLanes kNestedGumbelLanes;
}
#endif

}  // namespace tarpo::archimedean

#endif  // TARPO_ARCHIMEDEAN_NESTED_GUMBEL_LANES_H
