// Bin search over shifted break points for the joint histogram.
#ifndef TARPO_EMPIRICAL_BIN_AXIS_H
#define TARPO_EMPIRICAL_BIN_AXIS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace tarpo::empirical {

// One coordinate of the histogram: m bins over the shifted breaks
// s(t) = breaks[t] - shift.  Bin a < m - 1 is (s(a), s(a + 1)]; bin m - 1 is
// (s(m - 1), +inf).  A value at or below s(0), or a NaN, has no bin (-1).
//
// The bin is the smallest t in 1..m with x <= s(t) (taking the test as true at
// t = m), minus one.  s(m) never changes the answer, so it is never read.  Any
// search that evaluates exactly these comparisons finds the same bin; the
// faster ones need non-decreasing breaks, which the constructor checks once.
class BinAxis {
 public:
  enum class Search { sweep, bisection, spacing_guess };

  BinAxis(const double* breaks, double shift, int bins)
      : breaks_(breaks), shift_(shift), bins_(bins), search_(choose_search()) {}

  Search search() const { return search_; }
  int bins() const { return bins_; }
  double shifted(int t) const { return breaks_[t] - shift_; }

  int bin_of(double x) const {
    switch (search_) {
      case Search::bisection:
        return by_bisection(x);
      case Search::spacing_guess:
        return by_spacing_guess(x);
      case Search::sweep:
        break;
    }
    return by_sweep(x);
  }

  // The bins of kBlock values at once.  Bisection runs the searches in
  // lockstep: their steps depend on m alone, so the independent chains of
  // loads and comparisons overlap instead of waiting on each other.
  static constexpr int kBlock = 8;
  void bins_of_block(const double* x, int* bins) const {
    if (search_ != Search::bisection) {
      for (int k = 0; k < kBlock; ++k) bins[k] = bin_of(x[k]);
      return;
    }
    int base[kBlock];
    for (int k = 0; k < kBlock; ++k) base[k] = 1;
    for (int count = bins_ - 1; count > 1; count -= count / 2) {
      const int half = count / 2;
      for (int k = 0; k < kBlock; ++k) {
        base[k] = shifted(base[k] + half - 1) < x[k] ? base[k] + half : base[k];
      }
    }
    for (int k = 0; k < kBlock; ++k) {
      const int last_step = bins_ > 1 && shifted(base[k]) < x[k] ? 1 : 0;
      bins[k] = has_bin(x[k]) ? base[k] - 1 + last_step : -1;
    }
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

  // Nearly even, non-decreasing shifted breaks: guess from the mean spacing,
  // then walk to where the exact tests change.
  int by_spacing_guess(double x) const {
    if (!has_bin(x)) return -1;
    const double guess = (x - first_) * inverse_step_;
    int t = guess < bins_ ? static_cast<int>(guess) + 1 : bins_;
    if (at_or_below(t, x)) {
      while (t > 1 && at_or_below(t - 1, x)) --t;
    } else {
      do ++t;
      while (!at_or_below(t, x));
    }
    return t - 1;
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
    if (bins_ < kGuessFrom) return Search::bisection;
    const double step = (shifted(bins_ - 1) - first_) / (bins_ - 1);
    if (!(step > 0) || !std::isfinite(step)) return Search::bisection;
    // Within a quarter step of the even lines the guess is at most two bins off.
    for (int t = 1; t < bins_ - 1; ++t) {
      if (!(std::fabs(shifted(t) - (first_ + t * step)) <= 0.25 * step)) return Search::bisection;
    }
    inverse_step_ = 1.0 / step;
    return Search::spacing_guess;
  }

  static constexpr int kGuessFrom = 4;

  const double* breaks_;
  double shift_;
  int bins_;
  // Set by choose_search(), which the constructor runs after these members
  // have their initial values.
  double first_ = 0;
  double inverse_step_ = 0;
  Search search_;
};

// Bins over sorted breaks from a table of cells: the cell of x is
// floor((x - s(0)) * scale), clamped to 0 .. kCells, which never decreases as
// x grows.  So a break whose cell is below x's cell lies below x, one whose
// cell is above lies above, and only the breaks sharing x's cell need a
// comparison: the table holds, per cell, how many breaks s(1) .. s(m - 1) lie
// in the cells below it.  The comparisons made are the bisection's, so the
// bin is the sweep's.  With about four cells per break a cell holds at most
// kCompares breaks nearly always (even breaks: at most one): those are
// compared unconditionally, the breaks past the cell (and +inf past s(m - 1))
// comparing false, so that the common path has no branch on the data.
// Cells holding more are bisected.
class BinTable {
 public:
  // Usable when the breaks are sorted, with finite, distinct s(0) and
  // s(m - 1), and the table could be allocated; otherwise the axis's own
  // search is used.
  explicit BinTable(const BinAxis& axis) : axis_(axis) {
    const int m = axis.bins();
    if (axis.search() == BinAxis::Search::sweep || m < 2) return;
    first_ = axis.shifted(0);
    const double span = axis.shifted(m - 1) - first_;
    if (!(span > 0) || !std::isfinite(span)) return;
    const std::int64_t wanted = 4 * static_cast<std::int64_t>(m);
    cells_ = static_cast<int>(wanted < kMostCells ? wanted : kMostCells);
    scale_ = cells_ / span;
    if (!std::isfinite(scale_)) return;
    const auto m_size = static_cast<std::size_t>(m);
    // below_[c] for c = 0 .. cells_ + 1, so that a cell's next entry exists.
    below_.reset(new (std::nothrow) int[static_cast<std::size_t>(cells_) + 2]());
    // s(0) .. s(m - 1), then +inf up to index m - 1 + kCompares.
    lines_.reset(new (std::nothrow) double[m_size + kCompares]);
    if (!below_ || !lines_) {
      below_.reset();
      return;
    }
    for (int t = 0; t < m; ++t) lines_[t] = axis.shifted(t);
    for (int t = m; t < m + kCompares; ++t) lines_[t] = std::numeric_limits<double>::infinity();
    for (int t = 1; t < m; ++t) ++below_[cell_of(lines_[t]) + 1];
    for (int c = 1; c < cells_ + 2; ++c) below_[c] += below_[c - 1];
    // A cell with more breaks than the fixed comparisons see is marked in
    // the sign bit of its entry, so that one load tells both.
    for (int c = 0; c <= cells_; ++c) {
      if (below_[c + 1] - (below_[c] & kCount) > kCompares) below_[c] |= kCrowded;
    }
  }

  bool usable() const { return static_cast<bool>(below_); }

  int bin_of(double x) const {
    if (!usable()) return axis_.bin_of(x);
    return bin_in_table(x);
  }

  // Only when usable().
  int bin_in_table(double x) const {
    const int c = cell_of(x);
    const int entry = below_[c];
    int bin = entry & kCount;
    if (entry & kCrowded) {
      bin = bisect(bin, (below_[c + 1] & kCount) - bin, x);
    } else {
      for (int k = 1; k <= kCompares; ++k) bin += lines_[(entry & kCount) + k] < x ? 1 : 0;
    }
    return x > first_ ? bin : -1;
  }

 private:
  static constexpr std::int64_t kMostCells = 1 << 16;
  static constexpr int kCompares = 2;
  static constexpr int kCount = 0x7fffffff;
  static constexpr int kCrowded = ~kCount;

  // NaN goes to the last cell; x at or below s(0) to cell 0 (it has no bin,
  // but its cell must exist).
  int cell_of(double x) const {
    double c = (x - first_) * scale_;
    c = c < cells_ ? c : cells_;
    c = c > 0 ? c : 0;
    return static_cast<int>(c);
  }

  // bin plus how many of s(bin + 1) .. s(bin + count) lie below x.
  int bisect(int bin, int count, double x) const {
    int base = bin + 1;
    while (count > 1) {
      const int half = count / 2;
      base = lines_[base + half - 1] < x ? base + half : base;
      count -= half;
    }
    return base - 1 + (lines_[base] < x ? 1 : 0);
  }

  const BinAxis& axis_;
  double first_ = 0;
  double scale_ = 0;
  int cells_ = 0;
  std::unique_ptr<int[]> below_;
  std::unique_ptr<double[]> lines_;
};

}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_BIN_AXIS_H
