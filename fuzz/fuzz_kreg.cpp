// kreg with any sizes (negative and INT_MIN included), kernel codes,
// bandwidths and points: it fails only with its documented messages, a
// rejected code leaves the estimates alone, and the estimates written always
// form a prefix of the evaluation points.
#include "fuzz_input.h"

namespace {

constexpr const char* kMemory = "out of memory";
constexpr const char* kDivision = "Division by zero in the kernel computation. \n";
constexpr long long kMaxDoubles = 2130706432LL / 8;

bool matrix_refused(int rows, int cols) {
  const long long count = static_cast<long long>(rows) * cols;
  return count < 0 || count > kMaxDoubles;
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
  return 0;
}
