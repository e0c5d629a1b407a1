"""Rank correlations of raw data against SciPy and R's cor() on real data sets."""

import itertools

import numpy as np
import pytest
import scipy.stats

from conftest import KENDALL_A, KENDALL_B, SPEARMAN, run_options, statsmodels_sets

TOLERANCE = 1e-14


def direct_tau_a(x, y):
    """SciPy has no tau-a: the pair-by-pair definition (NaN for a constant variable)."""
    n = len(x)
    if n < 2 or np.ptp(x) == 0 or np.ptp(y) == 0:
        return np.nan
    s = np.sign(x[:, None] - x[None, :]) * np.sign(y[:, None] - y[None, :])
    return np.triu(s, 1).sum() / (n * (n - 1) / 2)


def scipy_value(method, x, y):
    if method == SPEARMAN:
        return scipy.stats.spearmanr(x, y).statistic
    if method == KENDALL_A:
        return direct_tau_a(x, y)
    return scipy.stats.kendalltau(x, y).statistic


def same(a, b):
    return (np.isnan(a) and np.isnan(b)) or abs(a - b) <= TOLERANCE


@pytest.mark.parametrize("method", [KENDALL_B, KENDALL_A, SPEARMAN])
def test_every_column_pair_of_real_data_matches_scipy(api, r_data, method):
    sets = {name: values[0] for name, values in r_data.items()}
    sets.update(statsmodels_sets())
    checked = 0
    for name, data in sets.items():
        if method == KENDALL_A:
            data = data[:800]
        for i, j in itertools.combinations_with_replacement(range(data.shape[1]), 2):
            x, y = data[:, i], data[:, j]
            if np.isnan(x).any() or np.isnan(y).any():
                assert np.isnan(api.correlation(method, x, y))
                continue
            expected = scipy_value(method, x, y)
            got = api.correlation(method, x, y)
            assert same(got, expected), (name, i, j, got, expected)
            checked += 1
    assert checked > 300


def test_matrices_match_r_cor(api, r_data):
    for name, (data, kendall, spearman) in r_data.items():
        for method, expected in [(KENDALL_B, kendall), (SPEARMAN, spearman)]:
            got = api.correlation_matrix(method, data)
            # R gives NA where a column has one, and so do we, but R keeps 1 on the
            # diagonal; there we give NaN, as SciPy does for a column against itself.
            has_nan = np.isnan(data).any(axis=0)
            np.fill_diagonal(expected, np.where(has_nan, np.nan, 1.0))
            assert np.array_equal(np.isnan(got), np.isnan(expected)), name
            finite = ~np.isnan(expected)
            assert np.max(np.abs(got[finite] - expected[finite])) <= TOLERANCE, name


@pytest.mark.filterwarnings("ignore::scipy.stats.ConstantInputWarning")
def test_random_ties_match_scipy(api):
    random = np.random.default_rng(4)
    for n, levels in [(2, 2), (10, 3), (1000, 2), (5000, 7), (20000, 1000)]:
        x = random.integers(0, levels, n).astype(float)
        y = random.integers(0, levels, n) + 0.5 * x
        for method in [KENDALL_B, KENDALL_A, SPEARMAN] if n <= 5000 else [KENDALL_B, SPEARMAN]:
            assert same(api.correlation(method, x, y), scipy_value(method, x, y)), (n, method)


@pytest.mark.filterwarnings("ignore::scipy.stats.ConstantInputWarning")
def test_constant_variables_give_nan_like_scipy(api):
    x = np.full(10, 3.0)
    y = np.arange(10.0)
    for method in [KENDALL_B, SPEARMAN]:
        assert np.isnan(scipy_value(method, x, y))
    for method in [KENDALL_B, KENDALL_A, SPEARMAN]:
        assert np.isnan(api.correlation(method, x, y))
        assert np.isnan(api.correlation(method, y, x))


def test_matrix_equals_pandas_and_every_thread_count(api):
    frame = statsmodels_sets()["fair"]
    import pandas
    expected = pandas.DataFrame(frame).corr(method="kendall").to_numpy()
    one = api.correlation_matrix(KENDALL_B, frame)
    assert np.max(np.abs(one - expected)) <= TOLERANCE
    for threads in [2, 0]:
        many = api.correlation_matrix(KENDALL_B, frame, run_options(threads))
        assert one.tobytes() == many.tobytes()
