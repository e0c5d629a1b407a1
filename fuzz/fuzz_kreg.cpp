// kreg with any sizes (negative and INT_MIN included), kernel codes,
// bandwidths and points: it fails only with its documented messages, a
// rejected code leaves the estimates alone, the estimates written form a
// prefix of the evaluation points, and each agrees with the weighted mean
// taken point by point with the exported kernels (bit for bit for kernels 1
// and 3 to 6; kernels 2 and 7 may evaluate their cosine and exponential by
// their own means).  Every instruction-set variant of the sweep that the
// processor runs is then called directly and held to the same rules, so that
// the fuzzer reaches each of them, not only the one kreg picks here.
#include <cfloat>
#include <vector>

#include "../src/common/array_error.h"
#include "../src/common/cpu_features.h"
#include "../src/regression/nadaraya_watson.h"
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

// Each written estimate against the plain weighted mean, up to the first
// failure, which must fall exactly at a zero weight sum.
void check_estimates(const double* estimates, const double* design, const double* responses,
                     const double* evaluation, int n_design, int n_dims, int n_eval, int code,
                     double bandwidth) {
  for (int j = 0; j < n_eval; ++j) {
    const Plain plain =
        plain_estimate(design, responses, evaluation, n_design, n_dims, n_eval, j, code, bandwidth);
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
}

// The variants on row-major copies of the points; a zero weight sum ends a
// sweep with the failure kreg reports.
void check_variants(const double* design, const double* responses, const double* evaluation,
                    int n_design, int n_dims, int n_eval, int code, double bandwidth) {
  if (n_eval <= 0) return;  // kreg returns before any sweep
  using tarpo::common::VectorTarget;
  using Sweep = void (*)(int, const tarpo::regression::RegressionProblem&);
  const struct {
    VectorTarget target;
    Sweep sweep;
  } variants[] = {
    {VectorTarget::kBaseline, tarpo::regression::baseline::sweep},
#if defined(__x86_64__)
    {VectorTarget::kAvx2, tarpo::regression::avx2::sweep},
    {VectorTarget::kAvx512, tarpo::regression::avx512::sweep},
#endif
  };
  const auto rows = [&](const double* columns, int n) {
    std::vector<double> out(static_cast<std::size_t>(n) * n_dims);
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < n_dims; ++k) {
        out[static_cast<std::size_t>(i) * n_dims + k] =
            columns[static_cast<std::size_t>(k) * n + i];
      }
    }
    return out;
  };
  const std::vector<double> design_rows = rows(design, std::max(n_design, 0));
  const std::vector<double> eval_rows = rows(evaluation, n_eval);
  std::vector<double> lanes(tarpo::regression::lane_block_elements(n_eval, n_dims));
  std::vector<double> estimates(static_cast<std::size_t>(n_eval));
  for (const auto& variant : variants) {
    if (!tarpo::common::processor_runs(variant.target)) continue;
    for (bool with_block : {true, false}) {
      for (double& value : estimates) value = fuzz::unwritten();
      const tarpo::regression::RegressionProblem problem{
          design_rows.data(),
          responses,
          eval_rows.data(),
          estimates.data(),
          n_design,
          n_dims,
          n_eval,
          bandwidth,
          with_block && !lanes.empty() ? lanes.data() : nullptr};
      try {
        variant.sweep(code, problem);
      } catch (const Array_error& failure) {
        fuzz::require(failure.message() == kDivision, "a variant fails only by a zero weight sum");
      }
      check_estimates(estimates.data(), design, responses, evaluation, n_design, n_dims, n_eval,
                      code, bandwidth);
    }
  }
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

  check_estimates(estimates.data(), design.data(), responses.data(), evaluation.data(), n_design,
                  n_dims, n_eval, code, bandwidth);
  check_variants(design.data(), responses.data(), evaluation.data(), n_design, n_dims, n_eval, code,
                 bandwidth);
  return 0;
}
