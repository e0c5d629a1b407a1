// Bilinear interpolation of the empirical copula between the nodes of a
// regular grid of step h = 1 / (K - 2).
#include <algorithm>
#include <limits>

#include "common/boundary.h"
#include "common/console.h"
#include "common/whole_part.h"
#include "tarpo.h"

namespace tarpo::empirical {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Sample {
  const double* x_sorted;
  const double* y_sorted;
  const int* y_index;
  int size;      // K
  double steps;  // N = K - 2
  double h;      // 1 / N

  bool holds(int position) const { return position >= 0 && position < size; }
};

// Counts along one coordinate for the edges: points at or below line `lo_line`,
// and at or below line `up_line` (a NaN coordinate meets neither).
struct EdgeCounts {
  double lo = 0;
  double up = 0;
  void add(double coordinate, double lo_line, double up_line) {
    if (coordinate <= lo_line) {
      lo += 1;
      up += 1;
    } else if (coordinate <= up_line) {
      up += 1;
    }
  }
};

double along_edge(const EdgeCounts& counts, const Sample& s, int line, double q) {
  const double below = s.h * (line + 1) - q;
  const double above = q - s.h * line;
  return (counts.lo * below + counts.up * above) / s.h / s.steps;
}

// I = K - 1: only the second coordinate of the examined points matters.
double right_edge(const Sample& s, int last, int j_line, double v) {
  const double lo_line = s.y_sorted[j_line];
  const double up_line = s.y_sorted[j_line + 1];
  EdgeCounts counts;
  for (int j = 1; j <= last; ++j) {
    const int k = s.y_index[j];
    if (!s.holds(k)) return kNaN;
    counts.add(s.y_sorted[k], lo_line, up_line);
  }
  return along_edge(counts, s, j_line, v);
}

// J = K - 1: only the first coordinate matters; yIndex is not read.
double top_edge(const Sample& s, int last, int i_line, double u) {
  const double lo_line = s.x_sorted[i_line];
  const double up_line = s.x_sorted[i_line + 1];
  EdgeCounts counts;
  for (int j = 1; j <= last; ++j) counts.add(s.x_sorted[j], lo_line, up_line);
  return along_edge(counts, s, i_line, u);
}

double interior(const Sample& s, int last, int i_line, int j_line, double u, double v) {
  const double x_lo = s.x_sorted[i_line];
  const double x_up = s.x_sorted[i_line + 1];
  const double y_lo = s.y_sorted[j_line];
  const double y_up = s.y_sorted[j_line + 1];
  int c00 = 0;
  int c10 = 0;
  int c01 = 0;
  int c11 = 0;
  for (int j = 1; j <= last; ++j) {
    const int k = s.y_index[j];
    if (!s.holds(k)) return kNaN;
    const double x = s.x_sorted[j];
    const double y = s.y_sorted[k];
    // "Not x <= x_lo" holds for a NaN x, which then fails x <= x_up: the
    // counting table of the negated tests, written as four flags.
    const bool x_in_lo = x <= x_lo;
    const bool x_in_up = x_in_lo || x <= x_up;
    const bool y_in_lo = y <= y_lo;
    const bool y_in_up = y_in_lo || y <= y_up;
    c00 += x_in_lo && y_in_lo;
    c10 += x_in_up && y_in_lo;
    c01 += x_in_lo && y_in_up;
    c11 += x_in_up && y_in_up;
  }
  const double a = s.h * (i_line + 1) - u;
  const double a_prime = u - s.h * i_line;
  const double b = s.h * (j_line + 1) - v;
  const double b_prime = v - s.h * j_line;
  const double sum = c00 * a * b + c10 * a_prime * b + c11 * a_prime * b_prime + c01 * a * b_prime;
  return sum / (s.h * s.h) / s.steps;
}

double copula_at(const Sample& s, double u, double v) {
  const int i_line = common::whole_part(u * s.steps);
  const int j_line = common::whole_part(v * s.steps);
  if (!s.holds(i_line) || !s.holds(j_line)) {
    console::grid_problem(i_line, j_line);
    return kNaN;
  }
  const int top = s.size - 1;
  // Positions 1..last are examined.  A cell's upper node lines are those of
  // position max(I, J) + 1, so that position must be examined too: then every
  // node count is the number of sample points at or below the node.
  const int last = std::min(std::max(i_line, j_line) + 1, top);
  if (i_line == top && j_line == top) return s.h;
  if (i_line == top) return right_edge(s, last, j_line, v);
  if (j_line == top) return top_edge(s, last, i_line, u);
  return interior(s, last, i_line, j_line, u, v);
}

void interpolate(const Sample& s, const double* u, const double* v, int m, double* out) {
  for (int k = 0; k < m; ++k) out[k] = s.size <= 2 ? kNaN : copula_at(s, u[k], v[k]);
}

}  // namespace
}  // namespace tarpo::empirical

extern "C" void interpcopR(const double* xSorted, const double* ySorted, const int* yIndex,
                           const int* gridSize, const double* uQuery, const double* vQuery,
                           const int* nQuery, double* copulaOut) {
  tarpo::common::guarded([&] {
    const int size = *gridSize;
    const double steps = static_cast<double>(size) - 2.0;
    const tarpo::empirical::Sample sample{xSorted, ySorted, yIndex, size, steps, 1.0 / steps};
    tarpo::empirical::interpolate(sample, uQuery, vQuery, *nQuery, copulaOut);
  });
}
