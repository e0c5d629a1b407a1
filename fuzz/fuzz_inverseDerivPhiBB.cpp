// inverseDerivPhiBB with any family code, parameters, targets and tolerances:
// every target gets an outcome code 0..3 and an iterate in [0, 1] or NaN.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int count = in.size(24);
  double delta = in.flag() ? in.any_double() : 1.0 + 4.0 * in.unit_double();
  double theta = in.flag() ? in.any_double() : 0.2 + 4.0 * in.unit_double();
  int family = in.code(-1, 10);
  double step_tol = in.flag() ? in.any_double() : 1e-10;
  double residual_tol = in.flag() ? in.any_double() : 1e-10;
  // Bounded: each step is cheap, but a call may run maxIter steps per target.
  int max_iter = std::min(in.code(-1, 80), 200);
  fuzz::HostArray<double> targets(count), t(count);
  fuzz::HostArray<int> status(count);
  for (double& value : targets) value = in.flag() ? in.any_double() : -8.0 * in.unit_double();
  for (double& value : t) value = fuzz::unwritten();
  for (int& value : status) value = -1;

  fuzz::failures.clear();
  inverseDerivPhiBB(targets.data(), &count, &delta, &theta, t.data(), &family, &step_tol,
                    &residual_tol, &max_iter, status.data());
  fuzz::require(fuzz::failures.count == 0, "inverseDerivPhiBB has no failure");
  for (std::size_t i = 0; i < t.size(); ++i) {
    fuzz::require(status[i] >= 0 && status[i] <= 3, "an outcome code 0..3 for every target");
    fuzz::require(std::isnan(t[i]) || (t[i] >= 0.0 && t[i] <= 1.0), "iterates stay in [0, 1]");
    fuzz::require(!fuzz::is_unwritten(t[i]), "every target gets a result");
  }
  return 0;
}
