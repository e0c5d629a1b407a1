"""The standard statistics of raw data against SciPy, pandas and R's cor():
tau-b, tau-a, Spearman's rho with average ranks, the correlation matrix,
pseudo-observations, and their rules for NaN and empty input."""

import shutil
import subprocess

import numpy as np
import pandas as pd
import pytest
from scipy import stats
from statsmodels import datasets

import tarpo

RNG = np.random.default_rng(2027)


def tied_sample(n, levels):
    """Pairs with many ties (few distinct values) and a positive association."""
    x = RNG.integers(0, levels, n).astype(float)
    y = np.floor((x + RNG.integers(0, levels, n)) / 2)
    return x, y


def tau_a_by_pairs(x, y):
    i, j = np.triu_indices(x.size, 1)
    return np.sum(np.sign(x[i] - x[j]) * np.sign(y[i] - y[j])) / i.size


@pytest.mark.parametrize("n, levels", [(2, 10**9), (7, 2), (60, 3), (500, 5), (3000, 40),
                                       (2000, 10**9)])
def test_tied_and_untied_samples_equal_scipy(n, levels):
    x, y = tied_sample(n, levels)
    assert tarpo.kendall_tau(x, y) == pytest.approx(stats.kendalltau(x, y)[0], abs=1e-14,
                                                    nan_ok=True)
    assert tarpo.spearman_rho(x, y) == pytest.approx(stats.spearmanr(x, y)[0], abs=1e-14,
                                                     nan_ok=True)
    if n <= 500:
        assert tarpo.kendall_tau(x, y, "a") == pytest.approx(tau_a_by_pairs(x, y), abs=1e-15)


@pytest.mark.parametrize("x, y, tau, rho", [
    ([1, 1, 2], [1, 2, 3], np.sqrt(2 / 3), np.sqrt(3) / 2),  # a tie in x adjusts the norm
    ([2, 2, 2], [1, 2, 3], np.nan, np.nan),                 # a constant variable
    ([0.0, -0.0, 1.0], [1, 2, 3], np.sqrt(2 / 3), np.sqrt(3) / 2),  # -0.0 ties 0.0
    ([5.0], [1.0], np.nan, np.nan),                          # one pair
    ([1, 2, np.inf], [3, 1, 2], -1 / 3, -0.5),               # infinities are ranked
])
def test_small_cases(x, y, tau, rho):
    np.testing.assert_allclose([tarpo.kendall_tau(x, y), tarpo.spearman_rho(x, y)], [tau, rho],
                               atol=1e-15)


def test_nan_policies_follow_scipy():
    x, y = tied_sample(80, 6)
    x[[3, 17]] = np.nan
    y[40] = np.nan
    for function, scipy_function in ((tarpo.kendall_tau, stats.kendalltau),
                                     (tarpo.spearman_rho, stats.spearmanr)):
        assert np.isnan(function(x, y))
        assert function(x, y, nan_policy="omit") == pytest.approx(
            scipy_function(x, y, nan_policy="omit")[0], abs=1e-14)
        with pytest.raises(ValueError, match="x contains NaN"):
            function(x, y, nan_policy="raise")
        with pytest.raises(ValueError, match="y contains NaN"):
            function(np.ones(80), y, nan_policy="raise")


@pytest.mark.parametrize("call, message", [
    (lambda: tarpo.kendall_tau([], []), "x and y are empty"),
    (lambda: tarpo.spearman_rho([], []), "x and y are empty"),
    (lambda: tarpo.corr(np.zeros((0, 3))), "data is empty"),
    (lambda: tarpo.corr(np.zeros((4, 0))), "data is empty"),
    (lambda: tarpo.pseudo_observations([]), "data is empty"),
    (lambda: tarpo.kendall_tau([1, 2], [1, 2], variant="c"), "variant must be 'b'"),
    (lambda: tarpo.kendall_tau([1, 2], [1, 2], nan_policy="skip"), "nan_policy must be one of"),
    (lambda: tarpo.corr(np.eye(3), method="pearson"), "method must be 'kendall' or 'spearman'"),
    (lambda: tarpo.corr(np.ones(3)), "data must be a 2-D array"),
    (lambda: tarpo.corr([[1, np.nan], [2, 3]], nan_policy="raise"), "NaN in column 1"),
    (lambda: tarpo.pseudo_observations([[1, 2], [np.nan, 3]], nan_policy="raise"),
     "NaN in column 0"),
    (lambda: tarpo.kendall_tau([1, 2], [1, 2], workers=0), "workers must be a positive"),
])
def test_refused_before_any_call(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_matrix_entries_are_the_pairwise_coefficients_bit_for_bit():
    data = np.column_stack([tied_sample(400, k)[i] for k in (3, 7, 400) for i in (0, 1)])
    data[:, 5] = 1.0  # a constant column
    for method, pair in (("kendall", tarpo.kendall_tau), ("spearman", tarpo.spearman_rho)):
        matrix = tarpo.corr(data, method)
        expected = np.array([[pair(a, b) for b in data.T] for a in data.T])
        np.testing.assert_array_equal(matrix, expected)
        assert np.isnan(matrix[5]).all()


def test_tau_a_matrix():
    data = np.column_stack(tied_sample(50, 4))
    matrix = tarpo.corr(data, variant="a")
    assert matrix[0, 1] == pytest.approx(tau_a_by_pairs(*data.T), abs=1e-15)


@pytest.mark.parametrize("name", ["longley", "stackloss", "fair", "copper", "cpunish"])
def test_statsmodels_data_sets_equal_pandas(name):
    frame = getattr(datasets, name).load_pandas().data.select_dtypes("number")
    for method in ("kendall", "spearman"):
        result = tarpo.corr(frame, method)
        assert isinstance(result, pd.DataFrame)
        assert list(result.index) == list(result.columns) == list(frame.columns)
        np.testing.assert_allclose(result.to_numpy(), frame.corr(method).to_numpy(), atol=1e-13)


def test_missing_values_omitted_pairwise_as_pandas_does():
    frame = pd.DataFrame(RNG.integers(0, 5, (300, 4)).astype(float), columns=list("abcd"))
    frame.iloc[RNG.integers(0, 300, 40), 1] = np.nan
    frame.iloc[RNG.integers(0, 300, 20), 3] = np.nan
    for method in ("kendall", "spearman"):
        omitted = tarpo.corr(frame, method, nan_policy="omit")
        pd.testing.assert_frame_equal(omitted, frame.corr(method), atol=1e-14, rtol=0)
        propagated = tarpo.corr(frame, method).to_numpy()
        assert np.isnan(propagated[[1, 3]]).all() and np.isnan(propagated[:, [1, 3]]).all()
        np.testing.assert_array_equal(propagated[np.ix_([0, 2], [0, 2])],
                                      omitted.to_numpy()[np.ix_([0, 2], [0, 2])])


@pytest.fixture(scope="module")
def r_data(tmp_path_factory):
    """R's mtcars, airquality and LifeCycleSavings (short decimals, exact in
    CSV) with cor() of each, pairwise complete, to 17 digits."""
    if shutil.which("Rscript") is None:
        pytest.skip("Rscript is not installed")
    folder = tmp_path_factory.mktemp("r")
    script = f"""
    for (n in c("mtcars", "airquality", "LifeCycleSavings")) {{
      d <- get(n)
      write.csv(d, paste0("{folder}/", n, ".csv"), row.names = FALSE)
      for (m in c("kendall", "spearman"))
        writeLines(sprintf("%.17g", cor(d, method = m, use = "pairwise.complete.obs")),
                   paste0("{folder}/", n, "_", m, ".txt"))
    }}"""
    subprocess.run(["Rscript", "-e", script], check=True, capture_output=True, timeout=120)
    return folder


@pytest.mark.parametrize("name", ["mtcars", "airquality", "LifeCycleSavings"])
def test_r_data_sets_equal_r_cor(r_data, name):
    frame = pd.read_csv(r_data / f"{name}.csv", na_values="NA")
    for method in ("kendall", "spearman"):
        expected = np.loadtxt(r_data / f"{name}_{method}.txt").reshape(frame.shape[1], -1).T
        result = tarpo.corr(frame, method, nan_policy="omit").to_numpy()
        np.testing.assert_allclose(result, expected, atol=1e-14, rtol=0)
    if name == "mtcars":
        assert tarpo.kendall_tau(frame.cyl, frame.cyl) == 1.0


def test_pseudo_observations_are_average_ranks_over_n_plus_one():
    x, y = tied_sample(200, 7)
    data = np.column_stack([x, y])
    expected = stats.rankdata(data, axis=0) / 201
    np.testing.assert_array_equal(tarpo.pseudo_observations(data), expected)
    np.testing.assert_array_equal(tarpo.pseudo_observations(x), expected[:, 0])
    frame = pd.DataFrame(data, columns=["x", "y"], index=np.arange(200) * 3)
    result = tarpo.pseudo_observations(frame)
    assert list(result.columns) == ["x", "y"] and (result.index == frame.index).all()
    np.testing.assert_array_equal(result.to_numpy(), expected)


def test_pseudo_observations_with_nan():
    x = np.array([3.0, np.nan, 1.0, 3.0])
    assert np.isnan(tarpo.pseudo_observations(x)).all()
    np.testing.assert_array_equal(tarpo.pseudo_observations(x, nan_policy="omit"),
                                  [2.5 / 4, np.nan, 1 / 4, 2.5 / 4])


def copula_by_count(x, y, u, v):
    """C_n by the O(n m) count over the pseudo-observations."""
    n = len(x)
    big_u, big_v = stats.rankdata(x) / (n + 1), stats.rankdata(y) / (n + 1)
    return ((big_u <= np.asarray(u)[..., None]) & (big_v <= np.asarray(v)[..., None])).mean(-1)


@pytest.mark.parametrize("n, levels", [(1, 1), (9, 3), (200, 6), (300, 10**9)])
def test_empirical_copula_equals_the_direct_count_with_ties(n, levels):
    x, y = tied_sample(n, levels)
    grid = np.arange(n + 1) / n
    u = np.concatenate([RNG.uniform(-0.1, 1.1, 400), grid, np.nextafter(grid, 1)])
    v = np.concatenate([RNG.uniform(-0.1, 1.1, 400), grid[::-1], grid])
    np.testing.assert_array_equal(tarpo.empirical_copula(x, y, u, v, "step"),
                                  copula_by_count(x, y, u, v))
    # The bilinear extension of the node values C_n(i/n, j/n).
    nodes = copula_by_count(x, y, *np.meshgrid(grid, grid, indexing="ij"))
    a, b = np.clip(u, 0, 1) * n, np.clip(v, 0, 1) * n
    i, j = np.minimum(np.floor(a).astype(int), n - 1), np.minimum(np.floor(b).astype(int), n - 1)
    t, s = a - i, b - j
    expected = ((1 - t) * (1 - s) * nodes[i, j] + t * (1 - s) * nodes[i + 1, j]
                + (1 - t) * s * nodes[i, j + 1] + t * s * nodes[i + 1, j + 1])
    np.testing.assert_allclose(tarpo.empirical_copula(x, y, u, v), expected, atol=1e-14)


def test_empirical_copula_at_the_sample_and_its_nan_rules():
    x, y = tied_sample(150, 8)
    big_u, big_v = stats.rankdata(x) / 151, stats.rankdata(y) / 151
    np.testing.assert_array_equal(tarpo.empirical_copula_at_sample(x, y),
                                  copula_by_count(x, y, big_u, big_v))
    x[4] = np.nan
    assert np.isnan(tarpo.empirical_copula(x, y, [0.5, 0.2], 0.5, "step")).all()
    keep = ~np.isnan(x)
    assert tarpo.empirical_copula(x, y, 0.5, 0.5, "step", nan_policy="omit") == \
        copula_by_count(x[keep], y[keep], 0.5, 0.5)
    assert np.isnan(tarpo.empirical_copula(x[keep], y[keep], [np.nan, 0.5], 0.5))[0]
    with pytest.raises(ValueError, match="x contains NaN"):
        tarpo.empirical_copula_at_sample(x, y, nan_policy="raise")
    with pytest.raises(ValueError, match="method must be 'step' or 'bilinear'"):
        tarpo.empirical_copula(x, y, 0.5, 0.5, "linear")
    with pytest.raises(ValueError, match="x and y are empty"):
        tarpo.empirical_copula([], [], 0.5, 0.5)
