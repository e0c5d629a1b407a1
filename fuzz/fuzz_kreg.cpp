// kreg with any sizes (negative and INT_MIN included), kernel codes,
// bandwidths and points: it fails only with its documented messages, a
// rejected code leaves the estimates alone, the estimates written form a
// prefix of the evaluation points, and each agrees with the weighted mean
// taken point by point with the exported kernels (bit for bit for kernels 1
// and 3 to 6; kernels 2 and 7 may evaluate their cosine and exponential by
// their own means).
#include <cfloat>

#include "fuzz_input.h"

namespace {

constexpr const char* kMemory = "out of memory";
constexpr const char* kDivision = "Division by zero in the kernel computation. \n";
constexpr long long kMaxDoubles = 2130706432LL / 8;

bool matrix_refused(int rows, int cols) {
  const long long count = static_cast<long long>(rows) * cols;
  return count < 0 || count > kMaxDoubles;
}

// The estimate at evaluation point j as written plainly, and its weight sum.
struct Plain {
  double estimate;
  double weight_sum;
  double abs_weighted_sum;  // sum of w |y|, which bounds the rounding of the estimate
};

Plain plain_estimate(const double* design, const double* responses, const double* evaluation,
                     int n_design, int n_dims, int n_eval, int j, int code, double bandwidth) {
  double (*const kernels[])(double) = {kernel1, kernel2, kernel3, kernel4,
                                       kernel5, kernel6, kernel7};
  double weights = 0, weighted = 0, abs_weighted = 0;
  for (int i = 0; i < n_design; ++i) {
    double squared = 0;
    for (int k = 0; k < n_dims; ++k) {
      const double difference = design[static_cast<std::size_t>(k) * n_design + i] -
                                evaluation[static_cast<std::size_t>(k) * n_eval + j];
      squared += difference * difference;
    }
    const double distance = code <= 3 ? std::sqrt(squared) : squared;
    const double weight = kernels[code - 1](distance / bandwidth);
    weighted += weight * responses[i];
    abs_weighted += weight * std::fabs(responses[i]);
    weights += weight;
  }
  return {weighted / weights, weights, abs_weighted};
}

// Kernels 2 and 7 take each weight within 4 ulp of the exported kernel's, so
// the estimate may move by (8 + n) eps of sum w|y| / sum w.  Near its underflow
// kernel 7 may also differ in whether a weight is 0 at all, and an overflow of
// the sums is decided by rounding: those cases are not compared.
void compare_approximate(int code, double got, bool failed, const Plain& plain, int n_design) {
  if (code == 7 && std::fabs(plain.weight_sum) < 1e-290) return;
  fuzz::require(failed == (plain.weight_sum == 0), "kreg fails exactly at a zero weight sum");
  if (failed) return;
  if (!std::isfinite(plain.abs_weighted_sum) || !std::isfinite(plain.weight_sum)) return;
  if (std::isnan(plain.estimate)) {
    fuzz::require(std::isnan(got), "kreg gives NaN where the plain mean does");
    return;
  }
  const double tolerance =
      (8.0 + n_design) * DBL_EPSILON * (plain.abs_weighted_sum / plain.weight_sum);
  fuzz::require(std::fabs(got - plain.estimate) <= tolerance,
                "kreg with kernel 2 or 7 agrees with the plain mean within rounding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int n_design = in.size(48);
  int n_dims = in.size(4);
  int n_eval = in.size(12);
  int code = in.code(0, 8);
  double bandwidth = in.flag() ? in.any_double() : 0.05 + 2.0 * in.unit_double();
  const long long dims = std::max(n_dims, 0);
  fuzz::HostArray<double> design(std::max(n_design, 0) * dims), responses(n_design);
  fuzz::HostArray<double> evaluation(std::max(n_eval, 0) * dims), estimates(n_eval);
  const bool wide = in.flag();
  for (double& value : design) value = wide ? in.any_double() : in.unit_double();
  for (double& value : responses) value = wide ? in.any_double() : in.unit_double();
  for (double& value : evaluation) value = wide ? in.any_double() : in.unit_double();
  for (double& value : estimates) value = fuzz::unwritten();

  fuzz::failures.clear();
  kreg(design.data(), responses.data(), evaluation.data(), estimates.data(), &n_design, &n_dims,
       &n_eval, &code, &bandwidth);

  const bool refused = matrix_refused(n_design, n_dims) || matrix_refused(n_eval, n_dims);
  if (refused) {
    fuzz::require(fuzz::failures.is(kMemory), "a refused scratch matrix is a memory failure");
  } else if (code < 1 || code > 7) {
    fuzz::require(fuzz::failures.count == 0, "a rejected kernel code is no failure");
  } else {
    fuzz::require(fuzz::failures.count == 0 || fuzz::failures.is(kDivision),
                  "kreg fails only by a zero weight sum");
  }
  const bool untouched = refused || code < 1 || code > 7;
  bool written = true;
  for (double value : estimates) {
    if (fuzz::is_unwritten(value)) {
      written = false;
    } else {
      fuzz::require(!untouched, "no estimate after a refusal");
      fuzz::require(written, "estimates are written in order and stop at a failure");
    }
  }
  if (fuzz::failures.count == 0 && !untouched)
    fuzz::require(written, "a call without failure writes every estimate");
  if (untouched) return 0;

  for (int j = 0; j < n_eval; ++j) {
    const Plain plain = plain_estimate(design.data(), responses.data(), evaluation.data(), n_design,
                                       n_dims, n_eval, j, code, bandwidth);
    const bool failed = fuzz::is_unwritten(estimates[j]);
    if (code == 2 || code == 7) {
      compare_approximate(code, estimates[j], failed, plain, n_design);
      if (failed) break;
      continue;
    }
    fuzz::require(failed == (plain.weight_sum == 0), "kreg fails exactly at a zero weight sum");
    if (failed) break;
    fuzz::require(fuzz::same_bits(estimates[j], plain.estimate) ||
                      (std::isnan(estimates[j]) && std::isnan(plain.estimate)),
                  "kreg agrees with the plain weighted mean");
  }
  return 0;
}
