"""The empirical copula of raw data against SciPy's ranks and NumPy's direct
O(n m) count, on real data sets with ties."""

import itertools

import numpy as np
import scipy.stats

from conftest import statsmodels_sets

STEP, BILINEAR = 0, 1


def pairs_of_columns(r_data):
    sets = {name: values[0] for name, values in r_data.items()}
    sets.update(statsmodels_sets())
    for name, data in sets.items():
        data = data[:, ~np.isnan(data).any(axis=0)]
        for i, j in itertools.islice(itertools.combinations(range(data.shape[1]), 2), 6):
            yield name, data[:, i], data[:, j]


def direct_count(pu, pv, u, v):
    return ((pu[None, :] <= u[:, None]) & (pv[None, :] <= v[:, None])).mean(axis=1)


def test_pseudo_observations_are_scipy_ranks_over_n_plus_one(api, r_data):
    for name, x, _ in pairs_of_columns(r_data):
        expected = scipy.stats.rankdata(x) / (len(x) + 1)
        assert np.array_equal(api.pseudo_observations(x), expected), name


def test_counts_and_bilinear_extension_match_the_direct_count(api, r_data):
    random = np.random.default_rng(6)
    for name, x, y in pairs_of_columns(r_data):
        n = len(x)
        pu, pv = scipy.stats.rankdata(x) / (n + 1), scipy.stats.rankdata(y) / (n + 1)
        u = np.concatenate([random.random(300), pu[:100], np.arange(n + 1)[:100] / n])
        v = np.concatenate([random.random(300), pv[:100], np.arange(n + 1)[::-1][:100] / n])
        assert np.array_equal(api.empirical_copula(x, y, u, v, STEP),
                              direct_count(pu, pv, u, v)), name
        # The nodes C_n(i/n, j/n) and the weights of the cell, in NumPy.
        i, j = np.minimum(np.floor(u * n), n), np.minimum(np.floor(v * n), n)
        a, b = np.where(i == n, 0, u * n - i), np.where(j == n, 0, v * n - j)
        i1, j1 = np.minimum(i + 1, n), np.minimum(j + 1, n)
        expected = ((1 - a) * (1 - b) * direct_count(pu, pv, i / n, j / n)
                    + a * (1 - b) * direct_count(pu, pv, i1 / n, j / n)
                    + (1 - a) * b * direct_count(pu, pv, i / n, j1 / n)
                    + a * b * direct_count(pu, pv, i1 / n, j1 / n))
        got = api.empirical_copula(x, y, u, v, BILINEAR)
        assert np.max(np.abs(got - expected)) <= 1e-15, name


def test_at_sample_matches_the_direct_count(api, r_data):
    for name, x, y in pairs_of_columns(r_data):
        pu, pv = api.pseudo_observations(x), api.pseudo_observations(y)
        assert np.array_equal(api.empirical_copula_at_sample(x, y),
                              direct_count(pu, pv, pu, pv)), name
