// Bin search over shifted break points for the joint histogram.
#ifndef TARPO_EMPIRICAL_BIN_AXIS_H
#define TARPO_EMPIRICAL_BIN_AXIS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "empirical/cell_table.h"

namespace tarpo::empirical {

// One coordinate of the histogram: m bins over the shifted breaks
// s(t) = breaks[t] - shift.  Bin a < m - 1 is (s(a), s(a + 1)]; bin m - 1 is
// (s(m - 1), +inf).  A value at or below s(0), or a NaN, has no bin (-1).
//
// The bin is the smallest t in 1..m with x <= s(t) (taking the test as true at
// t = m), minus one.  s(m) never changes the answer, so it is never read.  Any
// search that evaluates exactly these comparisons finds the same bin; the
// faster ones need non-decreasing breaks, which the constructor checks once.
// Sorted breaks usually go through the cell table below; bisection serves
// those the table cannot (one bin, s(0) = s(m - 1), infinite ends).
class BinAxis {
 public:
  enum class Search { sweep, bisection };

  BinAxis(const double* breaks, double shift, int bins)
      : breaks_(breaks), shift_(shift), bins_(bins), search_(choose_search()) {}

  Search search() const { return search_; }
  int bins() const { return bins_; }
  double shifted(int t) const { return breaks_[t] - shift_; }

  int bin_of(double x) const {
    return search_ == Search::bisection ? by_bisection(x) : by_sweep(x);
  }

  // Any breaks: the tests t = 1, 2, ... in turn.
  int by_sweep(double x) const {
    if (!has_bin(x)) return -1;
    int t = 1;
    while (!at_or_below(t, x)) ++t;
    return t - 1;
  }

  // Non-decreasing shifted breaks: the tests are false up to the bin, then
  // true.  With no NaN on either side "not x <= s(t)" is "s(t) < x"; the
  // halving step is a conditional move, so the search does not mispredict.
  int by_bisection(double x) const {
    if (!has_bin(x)) return -1;
    int base = 1;
    int count = bins_ - 1;  // candidates s(1) .. s(m - 1)
    if (count == 0) return 0;
    while (count > 1) {
      const int half = count / 2;
      base = shifted(base + half - 1) < x ? base + half : base;
      count -= half;
    }
    return base - 1 + (shifted(base) < x ? 1 : 0);
  }

 private:
  bool has_bin(double x) const { return bins_ > 0 && x > first_; }
  bool at_or_below(int t, double x) const { return t >= bins_ || x <= shifted(t); }

  Search choose_search() {
    if (bins_ <= 0) return Search::sweep;
    first_ = shifted(0);
    for (int t = 1; t < bins_; ++t) {
      if (!(shifted(t - 1) <= shifted(t))) return Search::sweep;  // NaN counts as unsorted
    }
    return Search::bisection;
  }

  const double* breaks_;
  double shift_;
  int bins_;
  // Set by choose_search(), which the constructor runs after these members
  // have their initial values.
  double first_ = 0;
  Search search_;
};

// Bins over sorted breaks from a table of cells (empirical/cell_table.h).
// With about sixteen cells per break a cell holds at most one break nearly
// always (even breaks: always), so that the common path is two independent
// loads and one comparison, with no branch on the data; cells holding more
// are bisected.
class BinTable {
 public:
  // Usable when the breaks are sorted, with finite, distinct s(0) and
  // s(m - 1), and the table could be allocated; otherwise the axis's own
  // search is used.
  explicit BinTable(const BinAxis& axis) : axis_(axis) {
    const int m = axis.bins();
    if (axis.search() == BinAxis::Search::sweep || m < 2) return;
    table_.first = axis.shifted(0);
    const double span = axis.shifted(m - 1) - table_.first;
    if (!(span > 0) || !std::isfinite(span)) return;
    const std::int64_t wanted = 16 * static_cast<std::int64_t>(m);
    table_.cells = static_cast<int>(wanted < kMostCells ? wanted : kMostCells);
    table_.scale = table_.cells / span;
    if (!std::isfinite(table_.scale)) return;
    const auto cells = static_cast<std::size_t>(table_.cells);
    below_.reset(new (std::nothrow) int[cells + 2]());
    line_.reset(new (std::nothrow) double[cells + 1]);
    lines_.reset(new (std::nothrow) double[static_cast<std::size_t>(m)]);
    if (!below_ || !line_ || !lines_) {
      below_.reset();
      return;
    }
    for (int t = 0; t < m; ++t) lines_[t] = axis.shifted(t);
    for (std::size_t c = 0; c <= cells; ++c) line_[c] = std::numeric_limits<double>::infinity();
    table_.below = below_.get();
    table_.line = line_.get();
    table_.lines = lines_.get();
    for (int t = 1; t < m; ++t) {
      const int c = table_cell(table_, lines_[t]);
      ++below_[c + 1];
      line_[c] = lines_[t];
    }
    for (std::size_t c = 1; c < cells + 2; ++c) below_[c] += below_[c - 1];
    for (std::size_t c = 0; c <= cells; ++c) {
      if (below_[c + 1] - (below_[c] & kCellCount) > 1) below_[c] |= kCellCrowded;
    }
  }

  bool usable() const { return static_cast<bool>(below_); }
  const CellTable& table() const { return table_; }  // only when usable()

  int bin_of(double x) const { return usable() ? table_bin(table_, x) : axis_.bin_of(x); }

 private:
  static constexpr std::int64_t kMostCells = 1 << 16;

  const BinAxis& axis_;
  CellTable table_{};
  std::unique_ptr<int[]> below_;
  std::unique_ptr<double[]> line_;
  std::unique_ptr<double[]> lines_;
};

}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_BIN_AXIS_H
