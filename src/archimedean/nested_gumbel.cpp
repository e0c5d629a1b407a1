// CondB6Prob and getRandomW_B6: the conditional distribution of the nested
// Gumbel copula, and conditional draws from it by the shared Newton solver.
#include "archimedean/nested_gumbel.h"

#include "archimedean/nested_gumbel_lanes.h"
#include "archimedean/newton_solver.h"
#include "common/boundary.h"
#include "common/cpu_features.h"
#include "tarpo.h"

namespace tarpo::archimedean {
namespace {

// Draw i solves P(W <= w | u[i], v[i]) = targets[i]; its pair part is formed once.
struct DrawEquations {
  const double* u;
  const double* v;
  double outer;
  double inner;
  NestedGumbelDraw at(int i) const {
    return NestedGumbelDraw(nested_gumbel_pair(u[i], v[i], outer, inner));
  }
};

// Reads the host's scalars once; with no draws nothing else is read.
void random_w_b6(const double* targets, const int* count, const double* u, const double* v,
                 const double* outer, const double* inner, double* w_out, const double* step_tol,
                 const double* residual_tol, const int* max_iter, int* status) {
  const int n = *count;
  if (n <= 0) return;
  const double outer_theta = *outer;
  const double inner_theta = *inner;
  const NewtonControls controls{*step_tol, *residual_tol, *max_iter};
  if (lanes_serve(outer_theta, inner_theta)) {
    nested_gumbel_lanes().newton_draws(n, targets, u, v, outer_theta, inner_theta, controls, w_out,
                                       status);
    return;
  }
  const DrawEquations equations{u, v, outer_theta, inner_theta};
  newton_solve_each<RestartAtHalf>(targets, n, equations, controls, w_out, status);
}

}  // namespace

const NestedGumbelLanes& nested_gumbel_lanes() {
  return TARPO_FOR_THIS_PROCESSOR(kNestedGumbelLanes);
}
}  // namespace tarpo::archimedean

void CondB6Prob(double u, double v, double w, double outerTheta, double innerTheta, double* prob,
                double* probDeriv) {
  const auto result = tarpo::archimedean::nested_gumbel_pair(u, v, outerTheta, innerTheta)(w);
  *prob = result.value;
  *probDeriv = result.slope;
}

void getRandomW_B6(double* targets, int* count, double* u, double* v, double* outerTheta,
                   double* innerTheta, double* wOut, double* stepTol, double* residualTol,
                   int* maxIter, int* status) {
  tarpo::common::guarded([&] {
    tarpo::archimedean::random_w_b6(targets, count, u, v, outerTheta, innerTheta, wOut, stepTol,
                                    residualTol, maxIter, status);
  });
}
