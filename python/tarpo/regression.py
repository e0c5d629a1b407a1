"""Nadaraya-Watson kernel regression with length-scale bandwidths, exact
leave-one-out cross-validation and bandwidth selection, as functions and as
a scikit-learn estimator.

The estimate at a point p from design points x_i and responses y_i is

    yhat(p) = sum_i K(r_i) y_i / sum_i K(r_i),
    r_i = sqrt(sum_k ((p_k - x_ik) / h_k)^2),

with one bandwidth h_k > 0 per coordinate, a length scale for every kernel
(statsmodels' ``KernelReg(reg_type="lc")``).  The kernels, with closed
supports (constant factors cancel): "box" 1/2, "cosine" cos(pi r / 2),
"triangular" 1 - r, "epanechnikov" 1 - r^2, "biweight" (1 - r^2)^2,
"triweight" (1 - r^2)^3, each for r <= 1 and 0 beyond; "gaussian"
exp(-r^2 / 2).

:func:`tarpo.host.kernel_regression` (the ``tarpo.kernel_regression`` of
earlier versions) and :func:`tarpo.kreg` keep the host routine's meaning
instead: one bandwidth shared by every coordinate, a radius for kernels 1-3
and a squared radius for kernels 4-7, kernels 1-3 zero at distance 0.
"""

import ctypes
import math
import sys
from typing import Any, NamedTuple, Optional, Tuple

import numpy as np

from . import _arrays as A
from ._run import run
from .kernel import _kernel_code

__all__ = ["kernel_regression", "select_bandwidth", "loo_cv_score", "BandwidthSelection",
           "BANDWIDTH_RULES"]

ROW_MAJOR, COLUMN_MAJOR = 0, 1

#: Bandwidth rules accepted where a bandwidth is asked for.
BANDWIDTH_RULES = ("cv_ls", "normal_reference")

# Below about this many kernel weights a call takes a few milliseconds at
# most: it runs without a progress callback (a Ctrl-C is seen on return).
_BRIEF_WEIGHTS = 1 << 20


class BandwidthSelection(NamedTuple):
    """The result of :func:`select_bandwidth`.

    Attributes
    ----------
    bandwidth : (d,) ndarray of float64
        The length scales h_k that minimise the leave-one-out score.
    score : float
        The leave-one-out score CV(h) at `bandwidth`.
    evaluations : int
        The number of CV(h) evaluations the search took.
    """

    bandwidth: np.ndarray
    score: float
    evaluations: int


# ---- Checking what a caller passes --------------------------------------

def _real(value, name):
    A.refuse_masked(value, name)
    array = np.asarray(value)
    if array.dtype.kind not in "biuf" and not (array.size == 0 and array.dtype.kind == "f"):
        raise TypeError(f"{name} must hold real numbers, got dtype {array.dtype}")
    return array.astype(np.float64, copy=False)


def _design(x):
    """x as an (n, d) float64 array in C or Fortran order, a view when it is
    one already."""
    design = _real(x, "x")
    if design.ndim == 1:
        design = design[:, np.newaxis]
    elif design.ndim != 2:
        raise ValueError(f"x must be a 1-D or 2-D array of points, got shape {design.shape}")
    if design.shape[0] == 0:
        raise ValueError("x is empty; kernel regression needs at least one design point")
    if design.shape[1] == 0:
        raise ValueError("x has no coordinates (shape (n, 0))")
    if not (design.flags.c_contiguous or design.flags.f_contiguous):
        design = np.ascontiguousarray(design)
    return design


def _layout(design):
    return ROW_MAJOR if design.flags.c_contiguous else COLUMN_MAJOR


def _responses(y, design):
    responses = A.float_vector(y, "y")
    if responses.size != design.shape[0]:
        raise ValueError(f"x and y must hold the same number of points, got "
                         f"{design.shape[0]} and {responses.size}")
    return responses


def _points(x_new, design):
    """x_new in the memory order of the design; whether it was a scalar."""
    d = design.shape[1]
    points = _real(x_new, "x_new")
    scalar = points.ndim == 0
    if scalar or (points.ndim == 1 and d == 1):
        points = points.reshape(-1, 1)
    elif points.ndim != 2:
        expected = "a scalar, a 1-D or a 2-D array" if d == 1 else f"a 2-D array (m, {d})"
        raise ValueError(f"x_new must be {expected} of points, got shape {points.shape}")
    if points.shape[1] != d:
        raise ValueError(f"x_new must have as many coordinates as x ({d}), got "
                         f"{points.shape[1]}")
    order = "C" if _layout(design) == ROW_MAJOR else "F"
    return np.asarray(points, order=order), scalar


def _bandwidths(bandwidth, d):
    """One finite, positive length scale per coordinate."""
    A.refuse_masked(bandwidth, "bandwidth")
    h = np.asarray(bandwidth)
    if h.dtype.kind not in "iuf":
        raise TypeError(f"bandwidth must be a positive number, an array of them or one of "
                        f"{', '.join(map(repr, BANDWIDTH_RULES))}, got {bandwidth!r}")
    if h.ndim == 0:
        h = np.full(d, h, dtype=np.float64)
    elif h.shape != (d,):
        raise ValueError(f"bandwidth must be one number or one per coordinate of x ({d}), "
                         f"got shape {h.shape}")
    h = np.array(h, dtype=np.float64)
    bad = ~(np.isfinite(h) & (h > 0))
    if bad.any():
        raise ValueError(f"bandwidth must be finite and above 0, got {h[bad][0]!r}"
                         + (f" for coordinate {np.flatnonzero(bad)[0]}" if d > 1 else ""))
    return h


def _check_rule(rule):
    if rule not in BANDWIDTH_RULES:
        raise ValueError(f"bandwidth must be a positive number, an array of them or one of "
                         f"{', '.join(map(repr, BANDWIDTH_RULES))}, got {rule!r}")


def _spreads(design, what):
    """The standard deviation of each coordinate (divisor n); refuses a
    coordinate a rule could not scale by."""
    with np.errstate(invalid="ignore", over="ignore"):
        spread = design.std(axis=0)
    bad = ~(np.isfinite(spread) & (spread > 0))
    if bad.any():
        k = np.flatnonzero(bad)[0]
        column = "x" if design.shape[1] == 1 else f"coordinate {k} of x"
        raise ValueError(f"{column} is constant or not finite; {what} needs a finite, "
                         f"nonzero spread in every coordinate")
    return spread


def _need_two(design, what):
    n = design.shape[0]
    if n < 2:
        raise ValueError(f"{what} needs at least 2 points, got {n} sample")


def _weights_brief(count, progress):
    return progress is None and count <= _BRIEF_WEIGHTS


# ---- The calls ------------------------------------------------------------

def _estimate(code, design, responses, points, h, workers, progress):
    n, d = design.shape
    estimates = np.empty(points.shape[0])
    run("tarpo_kernel_regression", code, _layout(design), n, d, design, responses,
        points.shape[0], points, h, estimates, workers=workers, progress=progress,
        brief=_weights_brief(n * points.shape[0] * d, progress))
    return estimates


def _score(code, design, responses, h, workers, progress):
    n, d = design.shape
    score = np.full(1, np.nan)
    run("tarpo_kernel_regression_cv", code, _layout(design), n, d, design, responses, h,
        score.ctypes.data_as(A.DOUBLE_P), workers=workers, progress=progress,
        brief=_weights_brief(n * n * d, progress))
    return float(score[0])


def _select(code, design, responses, workers, progress):
    n, d = design.shape
    _need_two(design, "selecting a bandwidth")
    _spreads(design, "selecting a bandwidth")
    if not np.isfinite(responses).all():
        raise ValueError("y must be finite to select a bandwidth (every score would be NaN)")
    h = np.empty(d)
    score = np.full(1, np.nan)
    evaluations = np.zeros(1, dtype=np.int64)
    budget = 200 * (d + 1)
    run("tarpo_kernel_regression_bandwidths", code, _layout(design), n, d, design, responses,
        h, score.ctypes.data_as(A.DOUBLE_P),
        evaluations.ctypes.data_as(ctypes.POINTER(ctypes.c_int64)),
        workers=workers, progress=progress,
        brief=_weights_brief(n * n * d * budget, progress))
    return BandwidthSelection(h, float(score[0]), int(evaluations[0]))


def _normal_reference(design):
    n, d = design.shape
    return 1.06 * _spreads(design, "the normal-reference rule") * n ** (-1.0 / (4 + d))


def _resolve(bandwidth, code, design, responses, workers, progress):
    """The bandwidths to use and, when selected, the selection."""
    if isinstance(bandwidth, str):
        _check_rule(bandwidth)
        if bandwidth == "cv_ls":
            selection = _select(code, design, responses, workers, progress)
            return selection.bandwidth, selection
        return _normal_reference(design), None
    return _bandwidths(bandwidth, design.shape[1]), None


# ---- Public functions -----------------------------------------------------

def kernel_regression(x: Any, y: Any, x_new: Any, kernel: Any = "gaussian",
                      bandwidth: Any = "cv_ls", *, workers: Optional[int] = None,
                      progress: Any = None) -> Any:
    """Nadaraya-Watson (local-constant) regression of `y` on `x`, at `x_new`.

    yhat(p) = sum_i K(r_i) y_i / sum_i K(r_i) with
    r_i = ||(p - x_i) / h|| (one length scale h_k per coordinate), the
    estimates of statsmodels' ``KernelReg(y, x, var_type="c" * d,
    reg_type="lc", bw=h)`` for the Gaussian kernel.

    Parameters
    ----------
    x : (n,) or (n, d) array_like of float
        Design points; a 1-D array is one coordinate.  A float64 array in C
        or Fortran order is read in place, without a copy.
    y : (n,) array_like of float
        Responses.
    x_new : scalar, (m,) or (m, d) array_like of float
        Evaluation points (a scalar or 1-D array only when d = 1).
    kernel : str, optional
        "gaussian" (the default), "box", "cosine", "triangular",
        "epanechnikov", "biweight" or "triweight", or its code in
        ``tarpo.KERNELS`` (see the module's description for their
        formulas; compact supports are closed).
    bandwidth : float, (d,) array_like of float, "cv_ls" or "normal_reference"
        The length scales h_k, in the units of x: one number for every
        coordinate, or one per coordinate.  For the Gaussian h is its
        standard deviation, for the others the radius of the support.
        "cv_ls" (the default) takes those of :func:`select_bandwidth`;
        "normal_reference" h_k = 1.06 sigma_k n^(-1/(4+d)) (sigma_k the
        standard deviation of coordinate k, divisor n).
    workers : int, optional
        Threads: None (the default) or -1 every core the process may use,
        1 the caller's thread only, -k all but k - 1.  Results are bit for
        bit the same for every value.
    progress : bool or callable, optional
        None: a progress bar (tqdm) on standard error when it is a terminal
        and the call turns out to take more than about 2 s; True: always;
        False: never; a callable receives the fraction done.

    Returns
    -------
    (m,) ndarray of float64, or a NumPy float for a scalar `x_new`
        NaN at an evaluation point that no design point reaches (a compact
        kernel) and where a NaN response or coordinate has weight.

    Raises
    ------
    ValueError
        Before any computation: for a bandwidth <= 0 or not finite, or of
        the wrong length; shapes that do not match; an unknown kernel or
        rule; empty `x`; for "cv_ls" fewer than 2 points, a constant
        coordinate or a response that is not finite.
    KeyboardInterrupt
        On Ctrl-C during the call, within a fraction of a second.

    Examples
    --------
    >>> import numpy as np, tarpo
    >>> x = np.linspace(0, 1, 200); y = np.sin(6 * x)
    >>> fit = tarpo.kernel_regression(x, y, [0.25, 0.5], bandwidth=0.05)
    """
    code = _kernel_code(kernel, "kernel")
    design = _design(x)
    responses = _responses(y, design)
    points, scalar = _points(x_new, design)
    h, _ = _resolve(bandwidth, code, design, responses, workers, progress)
    estimates = _estimate(code, design, responses, points, h, workers, progress)
    return estimates[0] if scalar else estimates


def select_bandwidth(x: Any, y: Any, kernel: Any = "gaussian", *,
                     workers: Optional[int] = None, progress: Any = None) -> BandwidthSelection:
    """Bandwidths by least-squares cross-validation ("cv_ls").

    Minimises the leave-one-out score of :func:`loo_cv_score` over the
    length scales h_k by Nelder-Mead on log h_k, from the normal-reference
    rule h_k = 1.06 sigma_k n^(-1/(4+d)) (doubled while a compact kernel
    leaves a point without neighbours), the search of statsmodels'
    ``KernelReg(bw="cv_ls")``.  The result is the best point visited; it
    stops when the simplex spans at most 1e-3 in every log h_k and its
    scores lie within 1e-10 relative, or after 200 (d + 1) evaluations.

    Parameters
    ----------
    x : (n,) or (n, d) array_like of float
        Design points, n >= 2, every coordinate with a finite, nonzero
        spread.
    y : (n,) array_like of float
        Responses, finite.
    kernel : str, optional
        As for :func:`kernel_regression`.
    workers, progress : optional
        As for :func:`kernel_regression`; the progress is the share of the
        evaluation budget used.

    Returns
    -------
    BandwidthSelection
        A named tuple ``(bandwidth, score, evaluations)``: the (d,) array
        of length scales, CV(bandwidth), and the number of CV evaluations.

    Raises
    ------
    ValueError
        For fewer than 2 points, a constant or non-finite coordinate, a
        non-finite response, mismatched shapes or an unknown kernel.
    KeyboardInterrupt
        On Ctrl-C during the search.
    """
    code = _kernel_code(kernel, "kernel")
    design = _design(x)
    responses = _responses(y, design)
    return _select(code, design, responses, workers, progress)


def loo_cv_score(x: Any, y: Any, bandwidth: Any, kernel: Any = "gaussian", *,
                 workers: Optional[int] = None, progress: Any = None) -> float:
    """The exact leave-one-out score CV(h) = (1/n) sum_i (y_i - yhat_{-i}(x_i))^2.

    yhat_{-i} is the estimate from every design point but i (skipped, not
    subtracted: copies of x_i stay), statsmodels' ``KernelReg.cv_loo``.

    Parameters
    ----------
    x : (n,) or (n, d) array_like of float
        Design points, n >= 2.
    y : (n,) array_like of float
    bandwidth : float or (d,) array_like of float
        Length scales as for :func:`kernel_regression`.
    kernel : str, optional
    workers, progress : optional
        As for :func:`kernel_regression`.

    Returns
    -------
    float
        NaN when a leave-one-out estimate has no weight (a compact kernel
        leaving a point without neighbours) or meets a NaN.

    Raises
    ------
    ValueError
        For fewer than 2 points, a bandwidth <= 0 or not finite,
        mismatched shapes or an unknown kernel.
    """
    code = _kernel_code(kernel, "kernel")
    design = _design(x)
    responses = _responses(y, design)
    _need_two(design, "a leave-one-out score")
    h = _bandwidths(bandwidth, design.shape[1])
    return _score(code, design, responses, h, workers, progress)


# ---- The estimator --------------------------------------------------------

class NotFittedError(ValueError, AttributeError):
    """predict or score before fit (sklearn's NotFittedError when it is
    installed)."""


class _Estimator:
    """get_params, set_params, score and repr of scikit-learn's BaseEstimator
    and RegressorMixin, for when scikit-learn is not installed."""

    _PARAMETERS: Tuple[str, ...] = ()

    def get_params(self, deep: bool = True) -> dict:
        """The estimator's parameters.

        Parameters
        ----------
        deep : bool, optional
            Accepted for scikit-learn's signature; no parameter is an
            estimator.

        Returns
        -------
        dict
        """
        return {name: getattr(self, name) for name in self._PARAMETERS}

    def set_params(self, **params: Any) -> "_Estimator":
        """Set parameters of the estimator.

        Parameters
        ----------
        **params
            Parameter names and their new values.

        Returns
        -------
        self

        Raises
        ------
        ValueError
            For a name that is not a parameter.
        """
        for name, value in params.items():
            if name not in self._PARAMETERS:
                raise ValueError(f"Invalid parameter {name!r} for estimator {self!r}. Valid "
                                 f"parameters are: {sorted(self._PARAMETERS)!r}.")
            setattr(self, name, value)
        return self

    def score(self, X: Any, y: Any, sample_weight: Any = None) -> float:
        """The coefficient of determination R^2 of the predictions.

        R^2 = 1 - sum w (y - yhat)^2 / sum w (y - ybar)^2 with ybar the
        weighted mean of y; 1 for a perfect fit of constant y, else 0 when
        y is constant (as sklearn.metrics.r2_score).

        Parameters
        ----------
        X : (m, d) array_like of float
        y : (m,) array_like of float
        sample_weight : (m,) array_like of float, optional

        Returns
        -------
        float
        """
        y = A.float_vector(y, "y")
        w = np.ones_like(y) if sample_weight is None else A.float_vector(sample_weight,
                                                                          "sample_weight")
        predicted = self.predict(X)
        residual = np.sum(w * (y - predicted) ** 2)
        total = np.sum(w * (y - np.average(y, weights=w)) ** 2)
        if total == 0:
            return 1.0 if residual == 0 else 0.0
        return float(1 - residual / total)

    def __repr__(self):
        arguments = ", ".join(f"{name}={getattr(self, name)!r}" for name in self._PARAMETERS)
        return f"{type(self).__name__}({arguments})"


class _KernelRegression:
    """Nadaraya-Watson kernel regression as a scikit-learn regressor.

    Parameters
    ----------
    kernel : str, default "gaussian"
        As for :func:`tarpo.kernel_regression`.
    bandwidth : float, (n_features,) array_like, "cv_ls" or "normal_reference", default "cv_ls"
        Length scales in the units of X, or the rule that chooses them on
        fit (see :func:`tarpo.kernel_regression`).
    workers : int, optional
        Threads for fit and predict (None: every core the process may use);
        results do not depend on it.

    Attributes
    ----------
    bandwidth_ : (n_features_in_,) ndarray of float64
        The length scales used.
    cv_score_ : float
        The leave-one-out score of the training data at `bandwidth_` (NaN
        for a single sample).
    n_features_in_ : int
    feature_names_in_ : ndarray of str
        With scikit-learn, when X was a DataFrame with string column names.

    Notes
    -----
    Fitting keeps the training data (prediction needs all of it) and,
    unless `bandwidth` is "cv_ls", computes `cv_score_` too: one pass of
    n^2 kernel weights.  It inherits sklearn.base.BaseEstimator and
    RegressorMixin when scikit-learn is installed (``score`` is their R^2)
    and provides the same methods when it is not.

    Examples
    --------
    >>> import numpy as np, tarpo
    >>> rng = np.random.default_rng(0)
    >>> X = rng.uniform(size=(300, 2)); y = np.sin(4 * X[:, 0]) + X[:, 1] ** 2
    >>> model = tarpo.KernelRegression().fit(X, y)
    >>> model.bandwidth_.shape, round(model.score(X, y), 2) > 0.9
    ((2,), True)
    """

    _PARAMETERS = ("kernel", "bandwidth", "workers")

    def __init__(self, kernel: str = "gaussian", bandwidth: Any = "cv_ls",
                 workers: Optional[int] = None) -> None:
        self.kernel = kernel
        self.bandwidth = bandwidth
        self.workers = workers

    def fit(self, X: Any, y: Any) -> "_KernelRegression":
        """Fit to training data: choose or check the bandwidths, keep the data.

        Parameters
        ----------
        X : (n_samples, n_features) array_like of float
        y : (n_samples,) array_like of float

        Returns
        -------
        self

        Raises
        ------
        ValueError
            For non-finite or empty data, mismatched shapes, an invalid
            kernel or bandwidth, and for "cv_ls" fewer than 2 samples or a
            constant feature.
        """
        code = _kernel_code(self.kernel, "kernel")
        design, responses = self._check_training(X, y)
        h, selection = _resolve(self.bandwidth, code, design, responses, self.workers, None)
        if selection is not None:
            score = selection.score
        elif design.shape[0] >= 2:
            score = _score(code, design, responses, h, self.workers, None)
        else:
            score = math.nan
        self._design, self._responses, self._code = design, responses, code
        self.bandwidth_ = h
        self.cv_score_ = score
        return self

    def predict(self, X: Any) -> np.ndarray:
        """The kernel regression estimates at the rows of X.

        Parameters
        ----------
        X : (n_points, n_features) array_like of float

        Returns
        -------
        (n_points,) ndarray of float64
            NaN where no training point has weight (compact kernels).

        Raises
        ------
        NotFittedError
            Before fit.
        ValueError
            For non-finite values or a number of features other than
            `n_features_in_`.
        """
        self._check_fitted()
        points = self._check_points(X)
        return _estimate(self._code, self._design, self._responses, points, self.bandwidth_,
                         self.workers, None)

    def _more_tags(self):
        return {"requires_y": True}

    # Validation without scikit-learn; the class built with it overrides these.
    def _check_fitted(self):
        if not hasattr(self, "bandwidth_"):
            raise NotFittedError(f"This {type(self).__name__} instance is not fitted yet. Call "
                                 f"'fit' with appropriate arguments before using this "
                                 f"estimator.")

    def _check_training(self, X, y):
        design = _matrix(X, "X")
        responses = A.float_vector(y, "y")
        if responses.size != design.shape[0]:
            raise ValueError(f"X and y must hold the same number of samples, got "
                             f"{design.shape[0]} and {responses.size}")
        if not np.isfinite(responses).all():
            raise ValueError("Input y contains NaN or infinity.")
        self.n_features_in_ = design.shape[1]
        return np.array(design), np.array(responses)

    def _check_points(self, X):
        points = _matrix(X, "X")
        if points.shape[1] != self.n_features_in_:
            raise ValueError(f"X has {points.shape[1]} features, but {type(self).__name__} is "
                             f"expecting {self.n_features_in_} features as input.")
        return points


def _matrix(X, name):
    array = _real(X, name)
    if array.ndim != 2:
        raise ValueError(f"Expected a 2-D array for {name}, got shape {array.shape}; reshape "
                         f"one feature with {name}.reshape(-1, 1) and one sample with "
                         f"{name}.reshape(1, -1).")
    if array.shape[0] == 0 or array.shape[1] == 0:
        raise ValueError(f"{name} is empty (shape {array.shape})")
    if not np.isfinite(array).all():
        raise ValueError(f"Input {name} contains NaN or infinity.")
    return np.ascontiguousarray(array)


class _SklearnChecks:
    """Validation by scikit-learn's own routines: its messages, warnings,
    feature names and n_features_in_."""

    def _check_fitted(self):
        from sklearn.utils.validation import check_is_fitted
        check_is_fitted(self, "bandwidth_")

    def _check_training(self, X, y):
        design, responses = self._validate_data(X, y, dtype=np.float64, order="C",
                                                y_numeric=True)
        # Kept for predict: a copy, so that later changes to X or y do not reach the fit.
        return np.array(design), np.array(responses, dtype=np.float64)

    def _check_points(self, X):
        return self._validate_data(X, reset=False, dtype=np.float64, order="C")


def _build_estimator():
    # scikit-learn is imported on first use of the class, not with the
    # package: importing it takes about a second.
    try:
        from sklearn.base import BaseEstimator, RegressorMixin
    except ImportError:
        bases = (_KernelRegression, _Estimator)
    else:
        bases = (_SklearnChecks, _KernelRegression, RegressorMixin, BaseEstimator)
    namespace = {"__module__": __name__, "__qualname__": "KernelRegression",
                 "__doc__": _KernelRegression.__doc__}
    return type("KernelRegression", bases, namespace)


def __getattr__(name):
    """KernelRegression, built on first use (for this module and the
    package, which imports this function as its own)."""
    if name == "KernelRegression":
        estimator = globals().get("_estimator")
        if estimator is None:
            estimator = globals()["_estimator"] = _build_estimator()
        return estimator
    raise AttributeError(f"module 'tarpo' has no attribute {name!r}")


def __dir__():
    return sorted({*globals(), "KernelRegression"})


def package_dir():
    """dir() of the package, which lists KernelRegression before its first use."""
    return sorted({*vars(sys.modules[__package__]), "KernelRegression"})
