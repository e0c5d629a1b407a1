"""Empirical copulas, rank correlations and binning, through the package."""

import numpy as np
import pytest
from scipy import stats

import tarpo

RNG = np.random.default_rng(20261221)


# ---- rank correlations ----------------------------------------------------------

def test_rank_routines_return_and_print_their_result(console):
    rho, out, err = console(tarpo.rho_ec, [1, 0, 2])
    assert (rho, out, err) == (0.5, "0.5\n", "")
    tau, out, _ = console(tarpo.tau_ec, np.array([1, 0, 2], dtype=np.int64))
    assert (tau, out) == (1 / 3, "0.333333\n")


@pytest.mark.parametrize("n", [2, 3, 17, 400])
def test_raw_data_correlations_equal_scipy_without_ties(n):
    x = RNG.normal(size=n)
    y = 0.6 * x + RNG.normal(size=n)
    assert tarpo.kendall_tau(x, y) == pytest.approx(stats.kendalltau(x, y)[0], abs=1e-14)
    assert tarpo.spearman_rho(x, y) == pytest.approx(stats.spearmanr(x, y)[0], abs=1e-12)


@pytest.mark.parametrize("x, y, tau", [
    ([1, 1, 2], [1, 2, 3], 1 / 3),        # the x-tie counts -1, the two other pairs +1
    ([1, 2, 3], [5, 5, 6], 1 / 3),        # the y-tie counts -1
    ([4, 4, 4], [1, 2, 3], -1.0),         # every pair tied
    ([3, 2, 1], [1, 1, 1], -1.0),
])
def test_every_tied_pair_counts_as_discordant(x, y, tau):
    ranks = tarpo.paired_ranks(x, y)
    assert sorted(ranks) == list(range(len(x)))
    assert tarpo.tau_ec(ranks) == pytest.approx(tau, abs=1e-15)


def test_spearman_with_ties_is_rho_of_the_tie_broken_ranks():
    x = [1.0, 1.0, 2.0, 3.0]
    y = [2.0, 1.0, 1.0, 4.0]
    ranks = tarpo.paired_ranks(x, y)
    # order by x, ties by descending y: pairs (1,2), (1,1), (2,1), (3,4); y-ties reversed
    assert ranks.tolist() == [2, 1, 0, 3]
    assert tarpo.rho_ec(ranks) == pytest.approx(stats.spearmanr(np.arange(4), ranks)[0])


def test_paired_ranks_follow_the_rank_convention_of_the_routines():
    x = np.array([0.3, 0.1, 0.2])
    y = np.array([10.0, 30.0, 20.0])
    # by x: (0.1, 30), (0.2, 20), (0.3, 10) -> ranks of y 2, 1, 0
    assert tarpo.paired_ranks(x, y).tolist() == [2, 1, 0]


# ---- empirfunc and empircop ----------------------------------------------------

def test_empirfunc_equals_searchsorted_right(console):
    sample = np.sort(RNG.integers(0, 40, size=300).astype(float))  # with ties
    values = np.sort(np.concatenate([RNG.uniform(-5, 45, 200), sample[::7]]))
    steps, out, _ = console(tarpo.empirfunc, values, sample)
    assert steps.dtype == np.int32
    np.testing.assert_array_equal(steps, np.searchsorted(sample, values, side="right"))
    assert out == "Total length of the array  300\n"


def test_empirfunc_leaves_unreached_entries_of_out_alone():
    out = np.full(3, -7, dtype=np.int32)
    result = tarpo.empirfunc([0.1, 0.2, 0.3], [0.2, 0.2, 0.2], out=out)
    assert result is out
    assert out.tolist() == [0, -7, -7]


def test_empirfunc_writes_through_a_strided_out():
    backing = np.full(6, -1, dtype=np.int32)
    tarpo.empirfunc([0.1, 0.2, 0.3], [0.15, 0.25, 0.35, 0.45], out=backing[::2])
    assert backing.tolist() == [0, -1, 1, -1, 2, -1]


def test_empirfunc_into_an_out_that_overlaps_its_values():
    # out is the bytes of the upper half of values: the routine must read
    # values as they were, as a ufunc would.
    values = np.sort(RNG.uniform(0, 1, 64))
    sample = np.append(np.sort(RNG.uniform(0, 1, 100)), 2.0)
    expected = np.searchsorted(sample, values, side="right")
    out = values.view(np.int32)[64:128]
    result = tarpo.empirfunc(values, sample, out=out)
    assert result is out
    np.testing.assert_array_equal(out, expected)


def test_empircop_equals_cumulative_sums(console):
    cells = RNG.integers(0, 5, size=(7, 7))
    cumulative, out, _ = console(tarpo.empircop, cells)
    np.testing.assert_array_equal(cumulative, cells.cumsum(axis=0).cumsum(axis=1))
    assert out == "Total length of the array  7\n"
    # a transposed (Fortran-ordered) view is read by its values, not its memory
    np.testing.assert_array_equal(tarpo.empircop(cells.T), cells.T.cumsum(0).cumsum(1))


def test_empircop_of_an_empty_table():
    assert tarpo.empircop(np.zeros((0, 0), dtype=int)).shape == (0, 0)


# ---- interpcop and the empirical copula ----------------------------------------

GRID = (np.array([0, 0.2, 0.4, 0.6, 1.0]), np.array([0, 0.2, 0.4, 0.6, 1.0]),
        np.arange(5))


def test_interpcop_cases(console):
    u = [0.5, 1.0, 1.34, 0.5, 1.34, 0.0]
    v = [0.5, 1.0, 0.5, 1.34, 1.34, 0.0]
    values, out, err = console(tarpo.interpcop, *GRID, u, v)
    np.testing.assert_allclose(values, [5 / 12, 1, 0.5, 0.5, 1 / 3, 0], atol=1e-15)
    assert (out, err) == ("", "")


def test_interpcop_reports_a_query_outside_the_grid(console):
    values, _, err = console(tarpo.interpcop, *GRID, [-0.2, 0.5], [0.5, 0.5])
    assert np.isnan(values[0]) and values[1] == pytest.approx(5 / 12)
    assert err == "Problem in I and J: I -1   J 1  "


def test_interpcop_broadcasts_queries():
    u, v = np.meshgrid(np.linspace(0, 1, 4), np.linspace(0, 1, 3))
    grid = tarpo.interpcop(*GRID, u, v)
    assert grid.shape == (3, 4)
    np.testing.assert_array_equal(grid[1], tarpo.interpcop(*GRID, u[1], 0.5))


def test_empirical_copula_at_the_nodes_counts_the_points():
    n = 40
    x = RNG.normal(size=n)
    y = x + RNG.normal(size=n)
    nodes = np.arange(n + 1) / n
    u, v = np.meshgrid(nodes, nodes, indexing="ij")
    rank_x = stats.rankdata(x)
    rank_y = stats.rankdata(y)
    expected = ((rank_x[None, None, :] <= u[..., None] * n + 1e-9)
                & (rank_y[None, None, :] <= v[..., None] * n + 1e-9)).sum(axis=2) / n
    np.testing.assert_allclose(tarpo.empirical_copula(x, y, u, v), expected, atol=1e-12)


def bilinear_empirical_copula(x, y, u, v):
    """The bilinear extension of the node values C_n(i/n, j/n), by brute force."""
    n = len(x)
    rank_x, rank_y = stats.rankdata(x), stats.rankdata(y)
    steps = np.arange(n + 1)
    nodes = ((rank_x[None, None, :] <= steps[:, None, None])
             & (rank_y[None, None, :] <= steps[None, :, None])).sum(axis=2) / n
    i = np.minimum(np.floor(u * n).astype(int), n - 1)
    j = np.minimum(np.floor(v * n).astype(int), n - 1)
    t, s = u * n - i, v * n - j
    return ((1 - t) * (1 - s) * nodes[i, j] + t * (1 - s) * nodes[i + 1, j]
            + (1 - t) * s * nodes[i, j + 1] + t * s * nodes[i + 1, j + 1])


@pytest.mark.parametrize("n", [3, 7, 50])
def test_empirical_copula_between_the_nodes_interpolates_them(n):
    x = RNG.normal(size=n)
    y = x + RNG.normal(size=n)
    nodes = np.arange(1, n) / n
    # Anywhere, on the nodes, and just below them, where u * n rounds down.
    u = np.concatenate([RNG.uniform(size=300), nodes, np.nextafter(nodes, 0), [0.29, 0.58]])
    v = np.concatenate([RNG.uniform(size=300), nodes[::-1], np.nextafter(nodes, 0), [0.29, 0.57]])
    expected = bilinear_empirical_copula(x, y, u, v)
    np.testing.assert_allclose(tarpo.empirical_copula(x, y, u, v), expected, atol=1e-13)
    # Swapping the variables transposes the copula.
    np.testing.assert_allclose(tarpo.empirical_copula(y, x, v, u), expected, atol=1e-13)


def test_empirical_copula_of_a_comonotone_sample():
    x = np.arange(1.0, 51.0)
    # Mid-cell on the diagonal the nodes are i/n three times and (i + 1)/n once;
    # on a node (0.58 * 50 rounds down to 28.999...) the value is the node's.
    u = np.array([0.57, 0.58, 0.29, 1 - 2.0 ** -53])
    np.testing.assert_allclose(tarpo.empirical_copula(x, x, u, u), [0.565, 0.58, 0.285, 1],
                               atol=1e-14)


# ---- jointDensity and get2peaks ------------------------------------------------

BREAKS = np.array([0.0, 1.0, 2.0, 3.0])
POINTS = (np.array([0.5, 0.6, 2.5, 2.6, 10.0]), np.array([0.6, 0.5, 0.9, 2.5, 10.0]))


def test_joint_density_bins_and_layout():
    histogram = tarpo.joint_density(*POINTS, BREAKS, BREAKS, 0.5, 0.5)
    # the routine's flat cells 0,1,0, 1,0,1, 0,0,2 (x bin fastest) as H[x bin, y bin]
    np.testing.assert_array_equal(histogram, np.array([0, 1, 0, 1, 0, 1, 0, 0, 2.0])
                                  .reshape(3, 3, order="F"))


@pytest.mark.parametrize("layout", ["F", "C", "strided"])
def test_joint_density_adds_into_out_of_any_layout(layout):
    if layout == "strided":
        out = np.zeros((3, 6))[:, ::2]
    else:
        out = np.zeros((3, 3), order=layout)
    out[0, 0] = 5.0
    once = tarpo.joint_density(*POINTS, BREAKS, BREAKS, 0.5, 0.5)
    result = tarpo.joint_density(*POINTS, BREAKS, BREAKS, 0.5, 0.5, out=out)
    tarpo.joint_density(*POINTS, BREAKS, BREAKS, 0.5, 0.5, out=out)
    assert result is out
    expected = 2 * once
    expected[0, 0] += 5.0
    np.testing.assert_array_equal(out, expected)


@pytest.mark.parametrize("breaks_at", ["y", "both"])
def test_joint_density_into_an_out_that_holds_its_breaks(breaks_at):
    # The breaks live in out's own memory, which the routine adds to.
    out = np.zeros((3, 3), order="F")
    flat = out.reshape(-1, order="F")
    flat[:4] = BREAKS
    x_breaks = flat[:4] if breaks_at in ("x", "both") else BREAKS.copy()
    y_breaks = flat[:4] if breaks_at in ("y", "both") else BREAKS.copy()
    expected = out.copy(order="F")
    tarpo.joint_density(*POINTS, x_breaks.copy(), y_breaks.copy(), 0.5, 0.5, out=expected)
    result = tarpo.joint_density(*POINTS, x_breaks, y_breaks, 0.5, 0.5, out=out)
    assert result is out
    np.testing.assert_array_equal(out, expected)


def test_joint_density_equals_histogram2d():
    x = RNG.uniform(-1, 3, 2000)
    y = RNG.uniform(0, 5, 2000)
    x_breaks = np.linspace(-1, 3.01, 12) + 0.25
    y_breaks = np.sort(RNG.uniform(0, 5.01, 12))
    y_breaks[[0, -1]] = [-0.001, 5.01]
    y_breaks += 0.5
    histogram = tarpo.joint_density(x, y, x_breaks, y_breaks, 0.25, 0.5)
    expected, _, _ = np.histogram2d(x, y, bins=[x_breaks - 0.25, y_breaks - 0.5])
    np.testing.assert_array_equal(histogram, expected)


@pytest.mark.parametrize("bin_coord, heights, groups, largest, second, flag", [
    ([0.1, 0.5, 1.2, 2.7, 2.9], [3, 5, 4, 1, 2], 3, [5, 4, 2], [3, -999, 1], False),
    ([0.5, 2.5], [1, 2], 3, [1, 2, -999], [-9999, -999, -999], True),
    ([0.5, 1.0], [5, 6], 2, [5, 6], [-9999, -999], False),
    ([0.5, 0.6], [-10000, 3], 1, [3], [-9999], False),
    ([], [], 2, [-9999, -999], [-9999, -999], False),
    ([0.2, 0.4, 1.5, 5.5], [1, 2, 3, 4], 2, [2, 3], [1, -999], False),
    ([0.5], [1], 0, [], [], False),
])
def test_get2peaks(bin_coord, heights, groups, largest, second, flag):
    got_largest, got_second, got_flag = tarpo.get2peaks(bin_coord, heights, groups)
    assert got_largest.tolist() == largest
    assert got_second.tolist() == second
    assert got_flag is flag
