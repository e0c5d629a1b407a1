// kreg: the host's entry into kernel regression.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "common/array2d.h"
#include "common/boundary.h"
#include "common/console.h"
#include "regression/nadaraya_watson.h"
#include "tarpo.h"

namespace tarpo::regression {
namespace {

// Copies a host point set, stored column after column, into one row per point.
void fill_by_columns(common::Array2D<double>& points, const double* columns) {
  const auto rows = static_cast<std::size_t>(points.rows());
  for (int k = 0; k < points.cols(); ++k) {
    const double* column = columns + static_cast<std::size_t>(k) * rows;
    for (int i = 0; i < points.rows(); ++i) points.unchecked(i, k) = column[i];
  }
}

bool known_kernel(int code) { return code >= TARPO_KERNEL_BOX && code <= TARPO_KERNEL_GAUSSIAN; }

void regress(const double* design_points, const double* responses, const double* eval_points,
             double* estimates, int n_design, int n_dims, int n_eval, int kernel_code,
             double bandwidth) {
  console::bandwidth(bandwidth);
  common::Array2D<double> design(n_design, n_dims);
  common::Array2D<double> eval(n_eval, n_dims);
  fill_by_columns(design, design_points);
  fill_by_columns(eval, eval_points);
  if (!known_kernel(kernel_code)) {
    console::kernel_choice_error();
    return;
  }
  if (n_eval <= 0) return;
  // A few points' coordinates side by side; without the memory for them they
  // are read from the evaluation matrix's rows, with the same results.
  const std::size_t lane_elements = lane_block_elements(n_eval, n_dims);
  std::unique_ptr<double[]> lane_block(lane_elements > 0 ? new (std::nothrow) double[lane_elements]
                                                         : nullptr);
  const RegressionProblem problem{design.data(), responses, eval.data(), estimates,       n_design,
                                  n_dims,        n_eval,    bandwidth,   lane_block.get()};
  nadaraya_watson(kernel_code, problem);
}

}  // namespace

std::size_t lane_block_elements(int n_eval, int n_dims) {
  const std::int64_t lanes = n_eval < kLanes ? n_eval : kLanes;
  const std::int64_t count = lanes * n_dims;
  // The block is scratch like the matrices and held to their limit; past it
  // the rows are read instead, so it is no failure.
  constexpr auto kLimit = common::kMaxScratchBytes / static_cast<std::int64_t>(sizeof(double));
  if (lanes <= 0 || n_dims <= 0 || count > kLimit) return 0;
  return static_cast<std::size_t>(count);
}

}  // namespace tarpo::regression

extern "C" void kreg(const double* designPoints, const double* responses, const double* evalPoints,
                     double* estimates, const int* nDesign, const int* nDims, const int* nEval,
                     const int* kernelCode, const double* bandwidth) {
  tarpo::common::guarded([&] {
    tarpo::regression::regress(designPoints, responses, evalPoints, estimates, *nDesign, *nDims,
                               *nEval, *kernelCode, *bandwidth);
  });
}
