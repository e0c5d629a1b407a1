// The cell table of one histogram coordinate over sorted breaks, as plain
// data, and the bin lookup through it.  The functions live in an anonymous
// namespace: the units that include this are built for different instruction
// sets, and no two of them may share a copy.
#ifndef TARPO_EMPIRICAL_CELL_TABLE_H
#define TARPO_EMPIRICAL_CELL_TABLE_H

#include <cstdint>

namespace tarpo::empirical {

// The cell of x is floor((x - s(0)) * scale), clamped to 0 .. cells (NaN:
// cells), which never decreases as x grows.  For c = 0 .. cells, below[c]
// counts the breaks s(1) .. s(m - 1) in the cells below c, its sign bit set
// when cell c holds more than one of them, and line[c] is the break of cell c
// when it holds one, +inf when none.  below[cells + 1] = m - 1 ends the last
// cell, and lines[t] = s(t) (t = 0 .. m - 1) serves the crowded cells.
struct CellTable {
  const int* below;
  const double* line;
  const double* lines;
  double first;  // s(0)
  double scale;
  int cells;
};

constexpr int kCellCount = 0x7fffffff;
constexpr int kCellCrowded = ~kCellCount;

namespace {

inline int table_cell(const CellTable& t, double x) {
  double c = (x - t.first) * t.scale;
  c = c < t.cells ? c : t.cells;
  c = c > 0 ? c : 0;
  return static_cast<int>(c);
}

// bin plus how many of s(bin + 1) .. s(bin + count) lie below x.
inline int table_bisect(const CellTable& t, int bin, int count, double x) {
  int base = bin + 1;
  while (count > 1) {
    const int half = count / 2;
    base = t.lines[base + half - 1] < x ? base + half : base;
    count -= half;
  }
  return base - 1 + (t.lines[base] < x ? 1 : 0);
}

// A break in a cell below x's lies below x, one in a cell above lies above:
// only the breaks of x's own cell are compared, the bisection's comparisons,
// so the bin is the sweep's.  A cell without a break compares x with +inf,
// which counts nothing.  -1: no bin.
inline int table_bin(const CellTable& t, double x) {
  const int c = table_cell(t, x);
  const int entry = t.below[c];
  const int below = entry & kCellCount;
  int bin = below + (t.line[c] < x ? 1 : 0);
  if (entry & kCellCrowded) bin = table_bisect(t, below, (t.below[c + 1] & kCellCount) - below, x);
  return x > t.first ? bin : -1;
}

// The flat cell a + m * b of a point with bins a and b, or `none`.
inline std::int64_t flat_cell(int a, int b, std::int64_t m, std::int64_t none) {
  return a >= 0 && b >= 0 ? a + m * b : none;
}

}  // namespace

// The flat cells bin_x + m * bin_y of `count` points, `none` for a point
// without a bin in either coordinate; eight points a step.  While it runs it
// prefetches hist + pending[k] for k < count when pending is not null.
namespace avx512 {
void cells_of_points(const CellTable& x_table, const CellTable& y_table, const double* x,
                     const double* y, int count, std::int64_t m, std::int64_t none,
                     std::int64_t* cell, const double* hist, const std::int64_t* pending);
}  // namespace avx512

}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_CELL_TABLE_H
