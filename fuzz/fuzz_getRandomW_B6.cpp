// getRandomW_B6 with any targets, conditioning values, parameters and
// tolerances: every draw gets an outcome code 0..3 and a w in [0, 1] or NaN.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int count = in.size(16);
  // Without the flags, outer is usually in 1 to 5 and inner usually at or above it, but
  // unit_double can return any double, so neither is guaranteed.
  double outer = in.flag() ? in.any_double() : 1.0 + 4.0 * in.unit_double();
  double inner = in.flag() ? in.any_double() : outer + 4.0 * in.unit_double();
  double step_tol = in.flag() ? in.any_double() : 1e-10;
  double residual_tol = in.flag() ? in.any_double() : 1e-10;
  // code can return values up to INT_MAX, and the cap keeps the iteration limit at 200. Zero and
  // negative limits pass through unchanged.
  int max_iter = std::min(in.code(-1, 80), 200);
  fuzz::HostArray<double> targets(count), u(count), v(count), w(count);
  fuzz::HostArray<int> status(count);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    targets[i] = in.unit_double();
    u[i] = in.unit_double();
    v[i] = in.unit_double();
    // Both fills lie outside the accepted results: -1 is no outcome code, and this NaN has a
    // payload that can be recognised later.
    w[i] = fuzz::unwritten();
    status[i] = -1;
  }

  fuzz::failures.clear();
  getRandomW_B6(targets.data(), &count, u.data(), v.data(), &outer, &inner, w.data(), &step_tol,
                &residual_tol, &max_iter, status.data());
  fuzz::require(fuzz::failures.count == 0, "getRandomW_B6 has no failure");
  for (std::size_t i = 0; i < w.size(); ++i) {
    fuzz::require(status[i] >= 0 && status[i] <= 3, "an outcome code 0..3 for every draw");
    fuzz::require(std::isnan(w[i]) || (w[i] >= 0.0 && w[i] <= 1.0), "iterates stay in [0, 1]");
    // The range check above accepts any NaN, including the fill, so only this bit comparison
    // notices a draw that was skipped.
    fuzz::require(!fuzz::is_unwritten(w[i]), "every draw gets a result");
  }
  return 0;
}
