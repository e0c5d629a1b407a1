// Nadaraya-Watson sums with a length scale per coordinate, closed kernel
// supports and an optional leave-one-out walk, for the workload API.  Like
// kreg's sweep it runs across evaluation points, so that each point's sums
// still run over the design points in ascending order, whatever its lane.
// The leave-one-out score takes the tile pairs below instead, which compute
// each pair's weight once for both of its points.
#ifndef TARPO_REGRESSION_SCALED_REGRESSION_H
#define TARPO_REGRESSION_SCALED_REGRESSION_H

#include <cstdint>

namespace tarpo::regression {

// Coordinate k of point i of a matrix at data[i * point_stride + k *
// coordinate_stride]: rows or columns, read where the host keeps them.
struct PointMatrix {
  const double* data;
  std::int64_t point_stride;
  std::int64_t coordinate_stride;
  double at(std::int64_t i, std::int64_t k) const {
    return data[i * point_stride + k * coordinate_stride];
  }
};

struct ScaledProblem {
  std::int64_t dims;
  std::int64_t n_design;
  PointMatrix design;
  const double* responses;  // n_design
  PointMatrix eval;
  const double* inverse_bandwidths;  // dims, 1 / h_k
  // Evaluation point j is design point j, and its sums skip that point.
  bool leave_one_out;
};

// Called between stretches of a few thousand design points; may throw to stop.
struct Poll {
  void (*call)(void* context);
  void* context;
  void operator()() const { call(context); }
};

// For every evaluation point j in [first, last), adds to weight_sums[j -
// first] and weighted_sums[j - first] the weights K(r_ij) and the products
// K(r_ij) y_i of the design points i in ascending order, each added to the
// running sums that the arrays hold.  A zero weight adds nothing to the
// weighted sum, so a NaN response reaches only the points that weight it.
// kernel_code is 1 to 7 (the caller has rejected any other).
void scaled_sums(int kernel_code, const ScaledProblem& problem, std::int64_t first,
                 std::int64_t last, double* weight_sums, double* weighted_sums, const Poll& poll);

// A tile pair of the leave-one-out score: rows [row_first, row_last) and
// columns [column_first, column_last) of the design points, either the same
// range (a diagonal tile) or disjoint.  Each pair's weight is computed once,
// from the row's side, and added both to the row point's sums (row_weights,
// row_weighted, indexed from row_first) and to the column point's
// (column_weights, column_weighted, from column_first).  On the diagonal the
// row and column arrays are the same and each point skips itself (its ties
// stay).  Every element gets one addition of its rows' part, then one of its
// columns' part, each summed in a fixed order.
struct TilePair {
  std::int64_t row_first, row_last, column_first, column_last;
  double* row_weights;
  double* row_weighted;
  double* column_weights;
  double* column_weighted;
};

// The sums of one tile pair of `problem`, whose evaluation points are its
// design points (its leave_one_out flag is not read).  kernel_code 1 to 7.
void scaled_pair_sums(int kernel_code, const ScaledProblem& problem, const TilePair& tiles,
                      const Poll& poll);

// The variants, one per instruction set, each callable where the processor
// runs it.  Kernels 1 and 3 to 6 give the same bits in all; 2 and 7 take the
// cosine and exponential of simd/, fused where the set has FMA.
namespace baseline {
void scaled_sums(int kernel_code, const ScaledProblem& problem, std::int64_t first,
                 std::int64_t last, double* weight_sums, double* weighted_sums, const Poll& poll);
void scaled_pair_sums(int kernel_code, const ScaledProblem& problem, const TilePair& tiles,
                      const Poll& poll);
}  // namespace baseline
#if defined(__x86_64__)
namespace avx2 {
void scaled_sums(int kernel_code, const ScaledProblem& problem, std::int64_t first,
                 std::int64_t last, double* weight_sums, double* weighted_sums, const Poll& poll);
void scaled_pair_sums(int kernel_code, const ScaledProblem& problem, const TilePair& tiles,
                      const Poll& poll);
}  // namespace avx2
namespace avx512 {
void scaled_sums(int kernel_code, const ScaledProblem& problem, std::int64_t first,
                 std::int64_t last, double* weight_sums, double* weighted_sums, const Poll& poll);
void scaled_pair_sums(int kernel_code, const ScaledProblem& problem, const TilePair& tiles,
                      const Poll& poll);
}  // namespace avx512
#endif

}  // namespace tarpo::regression

#endif  // TARPO_REGRESSION_SCALED_REGRESSION_H
