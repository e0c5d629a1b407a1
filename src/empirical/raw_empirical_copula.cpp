#include "empirical/raw_empirical_copula.h"

#include <algorithm>
#include <numeric>

namespace tarpo::empirical {
namespace {

constexpr std::int64_t kPollEvery = 1 << 14;

class Fenwick_tree {
 public:
  explicit Fenwick_tree(std::size_t size) : sums_(size + 1, 0) {}
  void add_one(std::size_t index) {
    for (std::size_t i = index + 1; i < sums_.size(); i += i & (~i + 1)) ++sums_[i];
  }
  // The count at indices below `end`.
  std::int64_t prefix(std::size_t end) const {
    std::int64_t total = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) total += sums_[i];
    return total;
  }

 private:
  std::vector<std::int64_t> sums_;
};

}  // namespace

void pseudo_observations(const Ranked_column& x, std::int64_t n, double* u) {
  const auto scale = static_cast<double>(n + 1);
  for (std::int64_t k = 0; k < n; ++k) {
    const std::uint32_t r = x.rank[k];
    // The average rank is a multiple of 1/2 and exact; one rounding follows.
    const double average = 0.5 * (static_cast<double>(x.group_start[r]) +
                                  static_cast<double>(x.group_start[r + 1]) + 1);
    u[k] = average / scale;
  }
}

void dominance_counts(const double* u, const double* v, std::int64_t n, const double* qu,
                      const double* qv, std::int64_t m, std::int64_t* counts, const Poll& poll) {
  const auto samples = static_cast<std::size_t>(n);
  const auto queries = static_cast<std::size_t>(m);
  std::vector<std::uint32_t> by_u(samples);
  std::iota(by_u.begin(), by_u.end(), 0U);
  std::sort(by_u.begin(), by_u.end(),
            [&](std::uint32_t a, std::uint32_t b) { return u[a] < u[b]; });
  std::vector<double> sorted_v(v, v + n);
  std::sort(sorted_v.begin(), sorted_v.end());
  sorted_v.erase(std::unique(sorted_v.begin(), sorted_v.end()), sorted_v.end());
  std::vector<std::size_t> by_qu;
  by_qu.reserve(queries);
  for (std::size_t q = 0; q < queries; ++q) {
    if (qu[q] == qu[q] && qv[q] == qv[q]) {
      by_qu.push_back(q);
    } else {
      counts[q] = 0;
    }
  }
  std::sort(by_qu.begin(), by_qu.end(),
            [&](std::size_t a, std::size_t b) { return qu[a] < qu[b]; });
  Fenwick_tree tree(sorted_v.size());
  std::size_t inserted = 0;
  std::int64_t since_poll = 0;
  for (std::size_t q : by_qu) {
    while (inserted < samples && u[by_u[inserted]] <= qu[q]) {
      const double value = v[by_u[inserted]];
      tree.add_one(static_cast<std::size_t>(
          std::lower_bound(sorted_v.begin(), sorted_v.end(), value) - sorted_v.begin()));
      ++inserted;
      ++since_poll;
    }
    const auto below = std::upper_bound(sorted_v.begin(), sorted_v.end(), qv[q]) - sorted_v.begin();
    counts[q] = tree.prefix(static_cast<std::size_t>(below));
    if (++since_poll >= kPollEvery) {
      poll();
      since_poll = 0;
    }
  }
}

}  // namespace tarpo::empirical
