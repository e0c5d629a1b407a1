// Rank correlations of a sample given by the ranks of its second variable.
#ifndef TARPO_EMPIRICAL_RANK_CORRELATION_H
#define TARPO_EMPIRICAL_RANK_CORRELATION_H

#include <cstddef>
#include <cstdint>

namespace tarpo::empirical {

// Sum over pairs k < j of +1 when ranks[j] > ranks[k], else -1 (ties count -1).
std::int64_t kendall_score(const int* ranks, int n);           // O(n log n) when memory allows
std::int64_t kendall_score_pairwise(const int* ranks, int n);  // the O(n^2) definition

// The number of pairs k < j with values[k] < values[j], in O(n log^2 n) with
// no memory beyond `spare` (spare_size ints, which may be 0, faster the more
// there are); sorts `values` ascending.
std::int64_t increasing_pairs_in_place(int* values, std::size_t n, int* spare,
                                       std::size_t spare_size);

// Spearman's rho from the empirical-copula count table, without building it.
// Throws as the table would: memory failure for |n| >= 23080, then range errors.
double spearman_rho(const int* ranks, int n);

}  // namespace tarpo::empirical

#endif  // TARPO_EMPIRICAL_RANK_CORRELATION_H
