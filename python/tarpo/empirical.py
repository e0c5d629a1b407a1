"""Empirical copulas, rank correlations and binning aids."""

import ctypes

import numpy as np

from . import _arrays as A
from ._library import call

__all__ = [
    "empirfunc", "empircop", "interpcop", "rho_ec", "tau_ec", "joint_density", "get2peaks",
    "paired_ranks", "copula_grid",
]


def empirfunc(values, sample, out=None):
    """Number of sample elements at or below each value (``empirfunc``).

    Both arrays are expected in ascending order (not checked).  For each
    value the routine records the smallest position ``j`` with
    ``sample[j] > value``, in one merge pass.

    Parameters
    ----------
    values : (n,) array_like of float
        The values to place, ascending.
    sample : (m,) array_like of float
        The sample, ascending.
    out : (n,) ndarray of int32, optional
        Where to write.  Entries the routine does not reach (a value at or
        above the sample's largest element, every value after it, every
        value after a NaN) keep what `out` held.  Without `out` those entries
        are ``m``, so that for sorted, NaN-free input the result equals
        ``numpy.searchsorted(sample, values, side="right")``.

    Returns
    -------
    (n,) ndarray of int32

    Notes
    -----
    Writes ``"Total length of the array  <m>"`` on the process's standard
    output.
    """
    values = A.float_vector(values, "values")
    sample = A.float_vector(sample, "sample")
    if out is None:
        out = np.full(values.shape, sample.size, dtype=np.int32)
    buffer = A.output_buffer(out, "out", np.int32, values.shape, inputs=(values, sample))
    call("empirfunc", values, sample, A.int_at(values.size), A.int_at(sample.size), buffer)
    A.copy_back(buffer, out)
    return out


def empircop(cell_counts):
    """Two-dimensional cumulative sums of a square table (``empircop``).

    Parameters
    ----------
    cell_counts : (n, n) array_like of int
        Count of each grid cell; values must fit 32-bit integers.

    Returns
    -------
    (n, n) ndarray of int32
        ``result[r, c]`` is the sum of ``cell_counts[:r+1, :c+1]``, computed
        in 32-bit arithmetic that wraps on overflow.

    Notes
    -----
    Writes ``"Total length of the array  <n>"`` on the process's standard
    output.
    """
    cells = A.int_matrix(cell_counts, "cell_counts")
    if cells.shape[0] != cells.shape[1]:
        raise ValueError(f"cell_counts must be a square matrix, got shape {cells.shape}")
    n = cells.shape[0]
    flat = np.ascontiguousarray(cells, dtype=np.int32).reshape(-1)
    result = np.zeros((n, n), dtype=np.int32)
    call("empircop", A.int_at(n), flat, result.reshape(-1))
    return result


def interpcop(x_sorted, y_sorted, y_index, u, v):
    """Bilinear interpolation of the empirical copula (``interpcopR``).

    The grid has ``K = len(x_sorted)`` lines per coordinate and step
    ``h = 1 / (K - 2)``; position ``j`` (1 to K - 1) stands for the point
    ``(x_sorted[j], y_sorted[y_index[j]])``.  :func:`copula_grid` builds the
    three arrays from a raw sample.

    Parameters
    ----------
    x_sorted, y_sorted : (K,) array_like of float
        Grid lines and point coordinates of each variable.
    y_index : (K,) array_like of int
        Position in `y_sorted` of each point's second coordinate.
    u, v : array_like of float
        Query points; broadcast together like a ufunc's arguments.

    Returns
    -------
    ndarray of float64, the broadcast shape of `u` and `v`
        The interpolated copula; NaN for a query outside the grid, for one
        that meets a `y_index` entry outside ``0..K-1``, and for every query
        when ``K <= 2``.

    Notes
    -----
    A query outside the grid is reported by the library on the process's
    standard error as ``"Problem in I and J: I <I>   J <J>  "`` (no newline).
    """
    x_sorted = A.float_vector(x_sorted, "x_sorted")
    y_sorted = A.float_vector(y_sorted, "y_sorted")
    y_index = A.int_vector(y_index, "y_index")
    A.same_length("x_sorted", x_sorted, "y_sorted", y_sorted)
    A.same_length("x_sorted", x_sorted, "y_index", y_index)
    shape, (u, v) = A.broadcast_vectors((u, v), ("u", "v"))
    out = np.full(u.size, np.nan)
    call("interpcopR", x_sorted, y_sorted, y_index, A.int_at(x_sorted.size), u, v,
         A.int_at(u.size), out)
    return out.reshape(shape)


def _rank_correlation(routine, ranks):
    ranks = A.int_vector(ranks, "ranks")
    result = ctypes.c_double(np.nan)
    call(routine, None, None, ranks, A.int_at(ranks.size), ctypes.byref(result))
    return result.value


def rho_ec(ranks):
    """Spearman's rho of a sample given by ranks (``rho_EC``).

    Parameters
    ----------
    ranks : (n,) array_like of int
        ``ranks[i]`` is the 0-based rank of the second variable for the pair
        whose first variable has rank ``i``.  Repeated ranks are accepted and
        give the value of the empirical-copula count table (``[0, 0]``
        gives 3).

    Returns
    -------
    float
        NaN for ``n = 1``.

    Raises
    ------
    TarpoError
        ``"2D range error: dimension 1"`` for ``n = 0``; ``"2D range error:
        dimension 2"`` for a rank outside ``0..n-1``; ``"out of memory"``
        for ``n >= 23080``.

    Notes
    -----
    Writes the result as a line on the process's standard output.
    """
    return _rank_correlation("rho_EC", ranks)


def tau_ec(ranks):
    """Kendall's tau of a sample given by ranks (``tau_EC``).

    Parameters
    ----------
    ranks : (n,) array_like of int
        As for :func:`rho_ec`, but any integers are accepted: only their
        order matters, and equal values count as a discordant pair.

    Returns
    -------
    float
        NaN for ``n <= 1``.

    Notes
    -----
    Writes the result as a line on the process's standard output.
    """
    return _rank_correlation("tau_EC", ranks)


def joint_density(x, y, x_breaks, y_breaks, x_shift=0.0, y_shift=0.0, out=None):
    """Add a bivariate sample into a two-dimensional histogram (``jointDensity``).

    With ``m = len(x_breaks) - 1`` bins per coordinate, bin ``a`` of x is
    ``(x_breaks[a] - x_shift, x_breaks[a+1] - x_shift]`` (open below, closed
    above) and the last bin ``m - 1`` is unbounded above; likewise for y.  A
    point at or below the first shifted break, or NaN, in either coordinate
    is skipped.

    Parameters
    ----------
    x, y : (n,) array_like of float
        The points.
    x_breaks, y_breaks : (m + 1,) array_like of float
        Break points of each coordinate, ascending (not checked); both of the
        same length, at least 1.
    x_shift, y_shift : float
        Subtracted from every break point of that coordinate.
    out : (m, m) ndarray of float64, optional
        Histogram to add to (any memory layout).  A new zeroed one when
        omitted.

    Returns
    -------
    (m, m) ndarray of float64
        ``H[a, b]`` counts the points in x-bin ``a`` and y-bin ``b``, as
        ``numpy.histogram2d`` orders its result; this is `out` when given.
    """
    x = A.float_vector(x, "x")
    y = A.float_vector(y, "y")
    A.same_length("x", x, "y", y)
    x_breaks = A.float_vector(x_breaks, "x_breaks")
    y_breaks = A.float_vector(y_breaks, "y_breaks")
    A.same_length("x_breaks", x_breaks, "y_breaks", y_breaks)
    if x_breaks.size < 1:
        raise ValueError("x_breaks and y_breaks must hold at least one break point")
    m = x_breaks.size - 1
    if out is None:
        out = np.zeros((m, m), order="F")
    # The routine's cell of (a, b) is a + m*b: column-major (m, m).
    buffer = A.output_buffer(out, "out", np.float64, (m, m), order="F",
                             inputs=(x, y, x_breaks, y_breaks))
    call("jointDensity", x, y, A.int_at(x.size), x_breaks, y_breaks, A.int_at(m), None,
         buffer, A.double_at(A.real_scalar(x_shift, "x_shift")),
         A.double_at(A.real_scalar(y_shift, "y_shift")))
    A.copy_back(buffer, out, order="F")
    return out


def get2peaks(bin_coord, heights, n_groups):
    """Largest and second largest height per unit bin (``get2peaks``).

    Consecutive points whose `bin_coord` share the whole part form a group;
    the k-th group fills slot k, whatever its bin number.

    Parameters
    ----------
    bin_coord : (n,) array_like of float
        Ascending (not checked).
    heights : (n,) array_like of float
    n_groups : int
        Number of slots G, at least 0; points after the G-th group are not
        looked at.

    Returns
    -------
    largest, second_largest : (G,) ndarray of float64
        Unfilled entries hold the sentinels -9999 (slot 0) or -999 (later
        slots).  Heights at or below the sentinel never enter.
    gap_flag : bool
        True when a group after the first landed in a slot whose index
        differs from its bin.
    """
    bin_coord = A.float_vector(bin_coord, "bin_coord")
    heights = A.float_vector(heights, "heights")
    A.same_length("bin_coord", bin_coord, "heights", heights)
    slots = A.int_scalar(n_groups, "n_groups")
    if slots < 0:
        raise ValueError(f"n_groups must be at least 0, got {slots}")
    largest = np.empty(slots)
    second = np.empty(slots)
    flag = ctypes.c_int32(0)
    call("get2peaks", bin_coord, heights, largest, second, A.int_at(slots), None,
         A.int_at(bin_coord.size), ctypes.byref(flag))
    return largest, second, bool(flag.value)


# ---- From raw data ------------------------------------------------------------

def _paired(x, y):
    x = A.float_vector(x, "x")
    y = A.float_vector(y, "y")
    A.same_length("x", x, "y", y)
    for name, data in (("x", x), ("y", y)):
        if np.isnan(data).any():
            raise ValueError(f"{name} contains NaN; ranks are undefined")
    return x, y


def paired_ranks(x, y):
    """The ranks :func:`rho_ec` and :func:`tau_ec` expect, from raw data.

    Orders the pairs by `x` and returns, for each, the 0-based rank of its
    `y`.  Ties are broken against concordance: pairs tied in x are ordered by
    descending y, and pairs tied in y get ranks in the reverse of their
    x-order.  The result is always a permutation of ``0..n-1``, and every
    tied pair counts as discordant.

    Parameters
    ----------
    x, y : (n,) array_like of float
        The sample; NaN is refused.

    Returns
    -------
    (n,) ndarray of int32
    """
    x, y = _paired(x, y)
    by_x = np.lexsort((-y, x))
    y_in_x_order = y[by_x]
    positions = np.arange(x.size)
    by_y = np.lexsort((-positions, y_in_x_order))
    ranks = np.empty(x.size, dtype=np.int32)
    ranks[by_y] = positions
    return ranks


def copula_grid(x, y):
    """The three sample arrays of :func:`interpcop` for a raw sample.

    The grid lines are the ordinal ranks: ``x_sorted = y_sorted = 0, 1, ...,
    n + 1`` (``K = n + 2``, step ``1/n``), and ``y_index[j]`` is the 1-based
    rank of y of the point with x-rank ``j``, so that the node values are
    the empirical copula of the ranks.  Ties are broken as in
    :func:`paired_ranks`.

    Returns
    -------
    x_sorted, y_sorted : (n + 2,) ndarray of float64
    y_index : (n + 2,) ndarray of int32
    """
    ranks = paired_ranks(x, y)
    n = ranks.size
    lines = np.arange(n + 2, dtype=np.float64)
    y_index = np.empty(n + 2, dtype=np.int32)
    y_index[0] = 0
    y_index[1:n + 1] = ranks + 1
    y_index[n + 1] = n + 1
    return lines, lines.copy(), y_index
