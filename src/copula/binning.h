// Bin search over shifted break points for the joint histogram.
#ifndef TARPO_COPULA_BINNING_H
#define TARPO_COPULA_BINNING_H

#include <cmath>

namespace tarpo::copula {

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

  // Any breaks: the tests t = 1, 2, ... in turn.
  int by_sweep(double x) const {
    if (!has_bin(x)) return -1;
    int t = 1;
    while (!at_or_below(t, x)) ++t;
    return t - 1;
  }

  // Non-decreasing shifted breaks: the tests are false up to the bin, then true.
  int by_bisection(double x) const {
    if (!has_bin(x)) return -1;
    int lo = 1;
    int hi = bins_;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (at_or_below(mid, x)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo - 1;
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
  double shifted(int t) const { return breaks_[t] - shift_; }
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
  double first_ = 0;
  double inverse_step_ = 0;
  Search search_;
};

}  // namespace tarpo::copula

#endif  // TARPO_COPULA_BINNING_H
