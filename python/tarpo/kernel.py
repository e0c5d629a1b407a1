"""Kernels and the host routine's Nadaraya-Watson kernel regression (kreg).

Kernel regression with one length scale per coordinate, cross-validation
and an estimator are in :mod:`tarpo.regression`."""

import numpy as np

from . import _arrays as A
from ._library import call
from ._symbols import KERNEL_CODES
from ._values import array_routine, kernel_call, value_routine

# kernel_regression here is tarpo.host.kernel_regression, the mirror on kreg;
# tarpo.kernel_regression is the one of tarpo.regression.
__all__ = ["kernel1", "kernel2", "kernel3", "kernel4", "kernel5", "kernel6", "kernel7", "kreg",
           "KERNELS"]

#: Kernel names accepted by the kernel regression routines, with their codes.
KERNELS = dict(KERNEL_CODES)

_ZERO_FOR_NAN = "  A NaN argument gives 0."

# (name, definition, remark) of each kernel, kernelN for N = 1 to 7.
_KERNELS = (
    ("kernel1", "Box kernel: 0.5 for 0 < x < 1, else 0", _ZERO_FOR_NAN),
    ("kernel2", "Cosine kernel: cos(1.570796325 x) for 0 < x < 1, else 0", _ZERO_FOR_NAN),
    ("kernel3", "Triangular kernel: 1 - |x| for 0 < x < 1, else 0", _ZERO_FOR_NAN),
    ("kernel4", "Epanechnikov profile: 1 - x for x < 1, else 0", _ZERO_FOR_NAN),
    ("kernel5", "Biweight profile: (1 - x)^2 for x < 1, else 0", _ZERO_FOR_NAN),
    ("kernel6", "Triweight profile: (1 - x)^3 for x < 1, else 0", _ZERO_FOR_NAN),
    ("kernel7", "Gaussian profile: exp(-x / 2) for every x", ""),
)

#: The array forms (one call of tarpo_kernel_values per array).
KERNEL_FUNCTIONS = {
    name: array_routine(name, name, ("x",), (), formula, remark, kernel_call(code))
    for code, (name, formula, remark) in enumerate(_KERNELS, start=1)}

#: The host mirrors: one call of the scalar routine per element.
HOST_KERNEL_FUNCTIONS = {
    name: value_routine(name, name, ("x",), formula, remark)
    for name, formula, remark in _KERNELS}

kernel1, kernel2, kernel3, kernel4, kernel5, kernel6, kernel7 = KERNEL_FUNCTIONS.values()


def _kernel_code(kernel, name):
    if isinstance(kernel, str):
        try:
            return KERNELS[kernel.lower()]
        except KeyError:
            raise ValueError(f"{name} {kernel!r} is none of {', '.join(KERNELS)}") from None
    code = A.int_scalar(kernel, name)
    if code not in KERNELS.values():
        raise ValueError(f"kernel code must be 1 to 7, got {code}")
    return code


def kreg(design_points, responses, eval_points, kernel_code, bandwidth):
    """Nadaraya-Watson estimate at evaluation points (``kreg``).

    The weight of design point i at evaluation point j is
    ``kernel(d / bandwidth)`` with d the Euclidean distance for kernels 1 to
    3, and the *squared* distance for kernels 4 to 7 (so for those the
    bandwidth is a squared radius, and for 7 a variance).

    Parameters
    ----------
    design_points : (n, d) array_like of float
        One row per design point (any memory layout; the wrapper hands the
        library the column-after-column copy it expects).
    responses : (n,) array_like of float
    eval_points : (m, d) array_like of float
        One row per evaluation point, with the same d.
    kernel_code : int
        1 box, 2 cosine, 3 triangular, 4 Epanechnikov, 5 biweight,
        6 triweight, 7 Gaussian.
    bandwidth : float

    Returns
    -------
    (m,) ndarray of float64

    Raises
    ------
    ValueError
        For a kernel code outside 1 to 7 (checked here, before the library
        would print its complaint and return nothing) and for mismatched
        shapes.
    TarpoError
        ``"Division by zero in the kernel computation. \\n"`` when the
        weights at an evaluation point sum to zero (no design point within
        reach, or none at all); ``"out of memory"`` when a scratch matrix
        would exceed the library's limit.

    Notes
    -----
    Writes ``"Bandwidth = <bandwidth>"`` on the process's standard output.
    """
    design = A.float_matrix(design_points, "design_points")
    evaluation = A.float_matrix(eval_points, "eval_points")
    responses = A.float_vector(responses, "responses")
    if responses.size != design.shape[0]:
        raise ValueError(f"responses must have one entry per row of design_points "
                         f"({design.shape[0]}), got {responses.size}")
    if evaluation.shape[1] != design.shape[1]:
        raise ValueError(f"eval_points must have as many columns as design_points "
                         f"({design.shape[1]}), got {evaluation.shape[1]}")
    code = _kernel_code(kernel_code, "kernel_code")
    width = A.real_scalar(bandwidth, "bandwidth")
    estimates = np.full(evaluation.shape[0], np.nan)
    call("kreg", A.column_after_column(design), responses, A.column_after_column(evaluation),
         estimates, A.int_at(design.shape[0]), A.int_at(design.shape[1]),
         A.int_at(evaluation.shape[0]), A.int_at(code), A.double_at(width))
    return estimates


def _as_points(value, name, dims=None):
    points = A.real_array(value, name)
    if points.ndim == 1 and dims in (None, 1):
        return points[:, np.newaxis]
    if points.ndim != 2:
        expected = "a 1-D or 2-D array" if dims in (None, 1) else "a 2-D array"
        raise ValueError(f"{name} must be {expected} of points, got shape {points.shape}")
    return points


def kernel_regression(x, y, x_new, kernel="gaussian", *, bandwidth):
    """Kernel regression of `y` on `x` at `x_new`, through :func:`kreg`.

    This is ``tarpo.host.kernel_regression``, the ``tarpo.kernel_regression``
    of earlier versions: the bandwidth keeps kreg's meaning.
    :func:`tarpo.kernel_regression` now takes length scales instead (one per
    coordinate, the same meaning for every kernel), selects them by
    cross-validation, and gives NaN rather than an exception where no design
    point has weight.

    Parameters
    ----------
    x : (n,) or (n, d) array_like of float
        Design points; a 1-D array is one coordinate.
    y : (n,) array_like of float
        Responses.
    x_new : scalar, (m,) or (m, d) array_like of float
        Evaluation points, in the layout of `x`.
    kernel : str or int, optional
        ``"box"`` 1, ``"cosine"`` 2, ``"triangular"`` 3, ``"epanechnikov"``
        4, ``"biweight"`` 5, ``"triweight"`` 6 or ``"gaussian"`` 7.
    bandwidth : float
        Kernels 1 to 3 see distance / bandwidth; kernels 4 to 7 see the
        squared distance divided by the bandwidth (not by its square), so
        for them the bandwidth is a squared radius; the Gaussian kernel with
        bandwidth b is the Gaussian of standard deviation sqrt(b).

    Returns
    -------
    ndarray of float64
        One estimate per evaluation point (a NumPy scalar for a scalar
        `x_new`).

    Raises
    ------
    TarpoError
        When no design point has weight at an evaluation point.

    Notes
    -----
    Calls :func:`kreg`, which writes ``"Bandwidth = <bandwidth>"`` on the
    process's standard output.
    """
    design = _as_points(x, "x")
    scalar = np.ndim(x_new) == 0
    evaluation = np.reshape(A.real_array(x_new, "x_new"), (1, 1)) if scalar else \
        _as_points(x_new, "x_new", design.shape[1])
    responses = A.float_vector(y, "y")
    if responses.size != design.shape[0]:
        raise ValueError(f"x and y must hold the same number of points, got {design.shape[0]} "
                         f"and {responses.size}")
    if evaluation.shape[1] != design.shape[1]:
        raise ValueError(f"x_new must have as many coordinates as x ({design.shape[1]}), "
                         f"got {evaluation.shape[1]}")
    estimates = kreg(design, responses, evaluation, _kernel_code(kernel, "kernel"), bandwidth)
    return estimates[0] if scalar else estimates
