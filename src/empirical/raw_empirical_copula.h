// The empirical copula of a raw sample: pseudo-observations from average
// ranks, and C_n(u, v) = (1/n) #{k : U_k <= u, V_k <= v} at query points by one
// sweep over u with a Fenwick tree over the ranks of V.
#ifndef TARPO_EMPIRICAL_RAW_EMPIRICAL_COPULA_H
#define TARPO_EMPIRICAL_RAW_EMPIRICAL_COPULA_H

#include <cstdint>
#include <vector>

#include "empirical/raw_rank_correlation.h"

namespace tarpo::empirical {

// u[k] = (average rank of x[k]) / (n + 1), from a ranked column.
void pseudo_observations(const Ranked_column& x, std::int64_t n, double* u);

// counts[q] = #{k : u[k] <= qu[q] and v[k] <= qv[q]} for q < m, exactly, in
// O((n + m) log n) after sorting the queries.  No NaN in u or v; a NaN query
// counts 0.
void dominance_counts(const double* u, const double* v, std::int64_t n, const double* qu,
                      const double* qv, std::int64_t m, std::int64_t* counts, const Poll& poll);

}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_RAW_EMPIRICAL_COPULA_H
