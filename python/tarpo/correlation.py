"""Rank correlations, pseudo-observations and the empirical copula of raw
data, with the standard definitions (those of scipy.stats, pandas and R's
cor())."""

from typing import Any, Optional

import numpy as np

from . import _arrays as A
from ._run import run

__all__ = ["kendall_tau", "spearman_rho", "corr", "pseudo_observations", "empirical_copula",
           "empirical_copula_at_sample", "NAN_POLICIES"]

#: Values of ``nan_policy``, as in scipy.stats.
NAN_POLICIES = ("propagate", "raise", "omit")

_KENDALL_B, _KENDALL_A, _SPEARMAN = 0, 1, 2
_VARIANTS = {"b": _KENDALL_B, "a": _KENDALL_A}
_LARGEST = 4294967295  # pair counts of more pairs would not fit 64 bits


def _check_policy(nan_policy):
    if nan_policy not in NAN_POLICIES:
        raise ValueError(f"nan_policy must be one of {', '.join(map(repr, NAN_POLICIES))}, "
                         f"got {nan_policy!r}")


def _kendall_code(variant):
    try:
        return _VARIANTS[variant]
    except (KeyError, TypeError):
        raise ValueError(f"variant must be 'b' (tau-b) or 'a' (tau-a), got {variant!r}") \
            from None


def _paired(x, y, nan_policy):
    _check_policy(nan_policy)
    x = A.float_vector(x, "x")
    y = A.float_vector(y, "y")
    A.same_length("x", x, "y", y)
    if x.size == 0:
        raise ValueError("x and y are empty; a correlation needs at least one pair")
    if x.size > _LARGEST:
        raise ValueError(f"x and y hold {x.size} pairs; at most {_LARGEST} are taken")
    missing = np.isnan(x) | np.isnan(y)
    if missing.any():
        if nan_policy == "raise":
            name = "x" if np.isnan(x).any() else "y"
            raise ValueError(f"{name} contains NaN (nan_policy='raise')")
        if nan_policy == "omit":
            keep = ~missing
            x, y = np.ascontiguousarray(x[keep]), np.ascontiguousarray(y[keep])
    return x, y


def _correlation(method, x, y, workers, progress):
    result = np.full(1, np.nan)
    run("tarpo_correlation", method, x.size, x, y, result.ctypes.data_as(A.DOUBLE_P),
        workers=workers, progress=progress)
    return float(result[0])


def kendall_tau(x: Any, y: Any, variant: str = "b", *, nan_policy: str = "propagate",
                workers: Optional[int] = None, progress: Any = None) -> float:
    """Kendall's rank correlation of the pairs (x[i], y[i]).

    With C concordant and D discordant pairs, T pairs tied in x only, U
    tied in y only, and ties in both counted in neither:
    tau-b = (C - D) / sqrt((C + D + T) (C + D + U)) (the default, as
    ``scipy.stats.kendalltau`` and R's ``cor(method = "kendall")``);
    tau-a = (C - D) / (n (n - 1) / 2).  Exact 64-bit counts in O(n log n).

    Parameters
    ----------
    x, y : (n,) array_like of float
        The sample; -0.0 and 0.0 are tied.
    variant : {"b", "a"}, optional
    nan_policy : {"propagate", "raise", "omit"}, optional
        As in scipy.stats: NaN in either variable gives a NaN result,
        raises ValueError, or drops those pairs.
    workers : int, optional
        Threads (None or -1: every core the process may use).  A single
        coefficient is one piece of work, so this changes nothing but is
        accepted everywhere for uniformity.
    progress : bool or callable, optional
        See :func:`corr`.

    Returns
    -------
    float
        NaN when fewer than two pairs remain or either variable is constant.

    Raises
    ------
    ValueError
        For empty inputs (after no omission), lengths that differ, NaN with
        ``nan_policy="raise"``, an unknown variant or policy.
    """
    code = _kendall_code(variant)
    x, y = _paired(x, y, nan_policy)
    return _correlation(code, x, y, workers, progress)


def spearman_rho(x: Any, y: Any, *, nan_policy: str = "propagate",
                 workers: Optional[int] = None, progress: Any = None) -> float:
    """Spearman's rank correlation: the Pearson correlation of the average
    ranks of x and of y (ties share the mean of the ranks they span), as
    ``scipy.stats.spearmanr`` and R's ``cor(method = "spearman")``.

    Parameters
    ----------
    x, y : (n,) array_like of float
        The sample; -0.0 and 0.0 are tied.
    nan_policy : {"propagate", "raise", "omit"}, optional
        As in scipy.stats, see :func:`kendall_tau`.
    workers, progress : optional
        As for :func:`kendall_tau`.

    Returns
    -------
    float
        NaN when fewer than two pairs remain or either variable is constant.

    Raises
    ------
    ValueError
        As for :func:`kendall_tau`.
    """
    x, y = _paired(x, y, nan_policy)
    return _correlation(_SPEARMAN, x, y, workers, progress)


def _is_frame(data):
    return hasattr(data, "columns") and hasattr(data, "to_numpy") and hasattr(data, "index")


def _frame_values(data, name):
    try:
        return data.to_numpy(dtype=np.float64)
    except (TypeError, ValueError):
        kinds = ", ".join(f"{c} ({t})" for c, t in data.dtypes.items() if t.kind not in "biuf")
        raise TypeError(f"{name} must hold numbers only; not numeric: {kinds}") from None


def corr(data: Any, method: str = "kendall", *, variant: str = "b",
         nan_policy: str = "propagate", workers: Optional[int] = None,
         progress: Any = None) -> Any:
    """All pairwise rank correlations of the columns of `data`.

    Entry (i, j) is ``kendall_tau(data[:, i], data[:, j], variant)`` or
    ``spearman_rho(...)`` of columns i and j, bit for bit; the pairs are
    shared among `workers` threads with results independent of their number.

    Parameters
    ----------
    data : (n, p) array_like of float or pandas.DataFrame
        One row per observation, one column per variable (as
        ``DataFrame.corr``; ``numpy.corrcoef`` reads rows instead).
    method : {"kendall", "spearman"}, optional
    variant : {"b", "a"}, optional
        Kendall's variant, see :func:`kendall_tau`.
    nan_policy : {"propagate", "raise", "omit"}, optional
        "propagate": a column with NaN gives NaN in its row and column;
        "raise": ValueError; "omit": each pair uses the rows where both of
        its columns are present (pairwise complete, as ``DataFrame.corr``).
    workers : int, optional
        Threads: None (the default) or -1 every core the process may use,
        1 the caller's thread only, -k all but k - 1.
    progress : bool or callable, optional
        None: a progress bar (tqdm) on standard error when it is a terminal
        and the call turns out to take more than about 2 s; True: always a
        bar (ImportError without tqdm); False: none; a callable receives the fraction done on the
        calling thread.

    Returns
    -------
    (p, p) ndarray of float64, or a DataFrame labelled by the columns of
    `data` when `data` is one.  The diagonal is 1, or NaN for a constant
    column (or one with NaN, under "propagate").

    Raises
    ------
    ValueError
        For data that is not 2-D, has no rows or no columns, NaN with
        ``nan_policy="raise"``, an unknown method, variant or policy.
    KeyboardInterrupt
        On Ctrl-C during the call, within a fraction of a second.
    """
    _check_policy(nan_policy)
    methods = {"kendall": _kendall_code(variant), "spearman": _SPEARMAN}
    if method not in methods:
        raise ValueError(f"method must be 'kendall' or 'spearman', got {method!r}")
    frame = _is_frame(data)
    values = _frame_values(data, "data") if frame else A.float_matrix(data, "data")
    values = values.astype(np.float64, copy=False)
    n, p = values.shape
    if n == 0 or p == 0:
        raise ValueError(f"data is empty (shape {values.shape}); a correlation needs at least "
                         f"one row and one column")
    if n > _LARGEST:
        raise ValueError(f"data has {n} rows; at most {_LARGEST} are taken")
    missing = np.isnan(values)
    with_nan = np.flatnonzero(missing.any(axis=0))
    if with_nan.size and nan_policy == "raise":
        raise ValueError(f"data contains NaN in column {with_nan[0]} (nan_policy='raise')")
    columns = np.asfortranarray(values).ravel(order="F")
    result = np.empty(p * p)
    run("tarpo_correlation_matrix", methods[method], n, p, columns, result,
        workers=workers, progress=progress)
    result = result.reshape(p, p, order="F")
    if with_nan.size and nan_policy == "omit":
        for i in with_nan:
            for j in range(p):
                keep = ~(missing[:, i] | missing[:, j])
                x = np.ascontiguousarray(values[keep, i])
                y = np.ascontiguousarray(values[keep, j])
                result[i, j] = result[j, i] = _correlation(methods[method], x, y, 1, False)
    if frame:
        return type(data)(result, index=data.columns, columns=data.columns)
    return result


def pseudo_observations(data: Any, *, nan_policy: str = "propagate",
                        workers: Optional[int] = None) -> Any:
    """Pseudo-observations U_i = R_i / (n + 1), column by column, with R_i the
    average rank of observation i among the n of its column.

    These are the points on which the empirical copula is built: they lie in
    (0, 1), ties share a value, and any increasing transformation of a
    column leaves them unchanged.

    Parameters
    ----------
    data : (n,) or (n, d) array_like of float, or pandas.DataFrame
        One row per observation.
    nan_policy : {"propagate", "raise", "omit"}, optional
        "propagate": a column with NaN becomes all NaN (as
        ``scipy.stats.rankdata``); "raise": ValueError; "omit": NaN stays
        NaN and the other values are ranked among themselves, with n their
        count.
    workers : int, optional
        As for :func:`corr`.

    Returns
    -------
    ndarray of float64 of the shape of `data`, or a DataFrame like it.

    Raises
    ------
    ValueError
        For empty data, NaN with ``nan_policy="raise"``, data of more than
        two dimensions.
    """
    _check_policy(nan_policy)
    frame = _is_frame(data)
    values = _frame_values(data, "data") if frame else A.real_array(data, "data")
    if values.ndim not in (1, 2):
        raise ValueError(f"data must be a 1-D or 2-D array, got shape {values.shape}")
    if values.shape[0] == 0:
        raise ValueError("data is empty; pseudo-observations need at least one observation")
    matrix = values.reshape(values.shape[0], -1)
    result = np.full(matrix.shape, np.nan)
    for j in range(matrix.shape[1]):
        column = matrix[:, j]
        present = ~np.isnan(column)
        if not present.all():
            if nan_policy == "raise":
                raise ValueError(f"data contains NaN in column {j} (nan_policy='raise')")
            if nan_policy == "propagate":
                continue
        kept = np.ascontiguousarray(column[present], dtype=np.float64)
        ranked = np.empty(kept.size)
        run("tarpo_pseudo_observations", kept.size, kept, ranked, workers=workers,
            brief=kept.size <= 65536)
        result[present, j] = ranked
    result = result.reshape(values.shape)
    if frame:
        return type(data)(result, index=data.index, columns=data.columns)
    return result


_EXTENSIONS = {"step": 0, "bilinear": 1}


def empirical_copula(x: Any, y: Any, u: Any, v: Any, method: str = "bilinear", *,
                     nan_policy: str = "propagate", workers: Optional[int] = None,
                     progress: Any = None) -> Any:
    """The empirical copula of the sample (x, y) at the points (u, v).

    With the pseudo-observations U_k, V_k of :func:`pseudo_observations`,
    C_n(u, v) = (1/n) #{k : U_k <= u, V_k <= v}, counted exactly in
    O((n + m) log n) for m points.  ``method="step"`` gives C_n itself;
    ``"bilinear"`` (the default) the bilinear interpolation of the node
    values C_n(i/n, j/n) over the cell of (u, v), continuous and equal to
    C_n at the nodes.  This is the copula of the sample with average ranks
    for ties; :func:`interpcop` instead interpolates the grid it is given,
    and ``interpcop(*copula_grid(x, y), u, v)`` breaks ties against
    concordance.

    Parameters
    ----------
    x, y : (n,) array_like of float
        The sample.
    u, v : array_like of float
        Where to evaluate; broadcast together.  Coordinates outside [0, 1]
        are moved to its ends by the bilinear extension and counted as they
        are by the step function; a NaN coordinate gives NaN there.
    method : {"bilinear", "step"}, optional
    nan_policy : {"propagate", "raise", "omit"}, optional
        A NaN in the sample gives NaN everywhere, raises ValueError, or
        drops that pair.
    workers, progress : optional
        As for :func:`corr`.

    Returns
    -------
    ndarray of float64 of the broadcast shape of `u` and `v`, or a float.

    Raises
    ------
    ValueError
        For an empty sample, lengths that differ, an unknown method or
        policy, NaN with ``nan_policy="raise"``.
    """
    if method not in _EXTENSIONS:
        raise ValueError(f"method must be 'step' or 'bilinear', got {method!r}")
    x, y = _sample(x, y, nan_policy)
    shape, (u, v) = A.broadcast_vectors((u, v), ("u", "v"))
    c = np.empty(u.size)
    run("tarpo_empirical_copula", x.size, x, y, u.size, u, v, _EXTENSIONS[method], c,
        workers=workers, progress=progress)
    return c.reshape(shape)[()]


def empirical_copula_at_sample(x: Any, y: Any, *, nan_policy: str = "propagate",
                               workers: Optional[int] = None, progress: Any = None) -> Any:
    """W_k = C_n(U_k, V_k) for every sample point: the empirical copula at
    its own pseudo-observations (the sample of Kendall's distribution
    function K(t) = P(W <= t)), in O(n log n).

    Parameters
    ----------
    x, y : (n,) array_like of float
    nan_policy : {"propagate", "raise", "omit"}, optional
        As for :func:`empirical_copula`; "omit" returns the values of the
        kept pairs only.
    workers, progress : optional
        As for :func:`corr`.

    Returns
    -------
    (n,) ndarray of float64

    Raises
    ------
    ValueError
        As for :func:`empirical_copula`.
    """
    x, y = _sample(x, y, nan_policy)
    w = np.empty(x.size)
    run("tarpo_empirical_copula_at_sample", x.size, x, y, w, workers=workers, progress=progress)
    return w


def _sample(x, y, nan_policy):
    _check_policy(nan_policy)
    x = A.float_vector(x, "x")
    y = A.float_vector(y, "y")
    A.same_length("x", x, "y", y)
    if x.size == 0:
        raise ValueError("x and y are empty; an empirical copula needs at least one pair")
    return _paired(x, y, nan_policy)
