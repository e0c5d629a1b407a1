"""Archimedean generator derivatives, their Newton inversion, and conditional
simulation in the nested Gumbel (B6) copula."""

import ctypes
from typing import Any, Optional, Tuple, Union

import numpy as np

from . import _arrays as A
from ._library import call, routine
from ._symbols import FAMILY_CODES, NEWTON_OUTCOME_CODES
from ._run import run
from ._values import BRIEF, array_routine, by_parameters, generator_call, value_routine

__all__ = [
    "phi_prime_bb1", "phi_prime_prime_bb1", "phi_prime_bb2", "phi_prime_prime_bb2",
    "phi_prime_bb3", "phi_prime_prime_bb3", "phi_prime_bb6", "phi_prime_prime_bb6",
    "phi_prime_bb7", "phi_prime_prime_bb7", "phi_prime_gumbel", "phi_prime_prime_gumbel",
    "kc_gumbel", "prime_kc_gumbel", "inverse_deriv_phi_bb", "cond_b6_prob", "get_random_w_b6",
    "nested_gumbel_conditional",
    "FAMILIES", "OUTCOMES",
]

#: Family names accepted by :func:`inverse_deriv_phi_bb`, with their codes.
FAMILIES = dict(FAMILY_CODES)

#: Outcome codes of the Newton solvers.
OUTCOMES = {
    NEWTON_OUTCOME_CODES["step_limit"]: "step limit reached",
    NEWTON_OUTCOME_CODES["converged"]:
        "last step below step_tol and last residual below residual_tol",
    NEWTON_OUTCOME_CODES["step_only"]:
        "last step below step_tol, last residual not below residual_tol",
    NEWTON_OUTCOME_CODES["step_not_small"]: "stopped with the last step not below step_tol",
}

_UNVALIDATED = """  Nothing is validated: for t outside (0, 1), or
    parameters that make no copula, the IEEE result of the closed form is
    returned, infinities and NaN included."""

_BB = ("t", "delta", "theta")
_GUMBEL = ("t", "delta")


# (C name, Python name, parameters, definition) of each generator function.
_GENERATORS = (
    ("PhiPrimeBB1", "phi_prime_bb1", _BB, "phi'(t) of the BB1 generator (t^-theta - 1)^delta"),
    ("PhiPrimePrimeBB1", "phi_prime_prime_bb1", _BB, "phi''(t) of the BB1 generator"),
    ("PhiPrimeBB2", "phi_prime_bb2", _BB,
     "phi'(t) of the BB2 generator exp(delta (t^-theta - 1)) - 1"),
    ("PhiPrimePrimeBB2", "phi_prime_prime_bb2", _BB, "phi''(t) of the BB2 generator"),
    ("PhiPrimeBB3", "phi_prime_bb3", _BB,
     "phi'(t) of the BB3 generator exp(delta (-log t)^theta) - 1"),
    ("PhiPrimePrimeBB3", "phi_prime_prime_bb3", _BB, "phi''(t) of the BB3 generator"),
    ("PhiPrimeBB6", "phi_prime_bb6", _BB,
     "phi'(t) of the BB6 generator (-log(1 - (1 - t)^theta))^delta"),
    ("PhiPrimePrimeBB6", "phi_prime_prime_bb6", _BB, "phi''(t) of the BB6 generator"),
    ("PhiPrimeBB7", "phi_prime_bb7", _BB,
     "phi'(t) of the BB7 generator (1 - (1 - t)^theta)^-delta - 1"),
    ("PhiPrimePrimeBB7", "phi_prime_prime_bb7", _BB, "phi''(t) of the BB7 generator"),
    ("PhiPrimeGumbel", "phi_prime_gumbel", _GUMBEL,
     "phi'(t) of the Gumbel generator (-log t)^delta"),
    ("PhiPrimePrimeGumbel", "phi_prime_prime_gumbel", _GUMBEL,
     "phi''(t) of the Gumbel generator"),
    ("KCGumbel", "kc_gumbel", _GUMBEL,
     "Kendall function K(t) = t - t log(t) / delta of the Gumbel family"),
    ("PrimeKCGumbel", "prime_kc_gumbel", _GUMBEL,
     "K'(t) = 1 - (log(t) + 1) / delta of the Gumbel family"),
)

#: The array forms, by Python name (tarpo_generator_values codes in table order).
GENERATORS = {
    python_name: array_routine(c_name, python_name, parameters[:1], parameters[1:], formula,
                               _UNVALIDATED, generator_call(code))
    for code, (c_name, python_name, parameters, formula) in enumerate(_GENERATORS)}

#: The host mirrors: one call of the scalar routine per element.
HOST_GENERATORS = {
    python_name: value_routine(c_name, python_name, parameters, formula, _UNVALIDATED)
    for c_name, python_name, parameters, formula in _GENERATORS}

(phi_prime_bb1, phi_prime_prime_bb1, phi_prime_bb2, phi_prime_prime_bb2, phi_prime_bb3,
 phi_prime_prime_bb3, phi_prime_bb6, phi_prime_prime_bb6, phi_prime_bb7, phi_prime_prime_bb7,
 phi_prime_gumbel, phi_prime_prime_gumbel, kc_gumbel, prime_kc_gumbel) = GENERATORS.values()


def _family_code(family):
    if isinstance(family, str):
        try:
            return FAMILIES[family.lower()]
        except KeyError:
            raise ValueError(f"family {family!r} is none of {', '.join(FAMILIES)}") from None
    code = A.int_scalar(family, "family")
    if code not in FAMILIES.values():
        raise ValueError(f"family code {code} names no family; use one of "
                         f"{sorted(FAMILIES.values())}")
    return code


def _solver_settings(step_tol, residual_tol, max_iter):
    return (A.double_at(A.real_scalar(step_tol, "step_tol")),
            A.double_at(A.real_scalar(residual_tol, "residual_tol")),
            A.int_at(A.int_scalar(max_iter, "max_iter")))


def inverse_deriv_phi_bb(targets, family, delta, theta=None, *, step_tol=1e-10,
                         residual_tol=1e-10, max_iter=100):
    """Solve g(t) = target for each target (``inverseDerivPhiBB``).

    g is the generator derivative phi' of the family (codes 1 to 8), or the
    Gumbel Kendall function K (code 9), and the solver is a safeguarded
    Newton iteration on [0, 1].  The first target starts at t = 0.5 and each
    later one at the previous result, so the order of `targets` matters
    (sorted targets converge fastest).

    Parameters
    ----------
    targets : array_like of float
        Any shape; solved in C order.
    family : int or str
        1 ``"bb1"``, 2 ``"bb2"``, 3 ``"bb3"``, 6 ``"bb6"``, 7 ``"bb7"``,
        8 ``"gumbel"`` (g = phi'), 9 ``"gumbel_kendall"`` (g = K).
    delta : float
        First family parameter.
    theta : float
        Second family parameter; required for the BB families, not used by
        8 and 9.
    step_tol, residual_tol : float, optional
        Tolerances on the last step and the last residual.
    max_iter : int, optional
        Most Newton steps per target.

    Returns
    -------
    t : ndarray of float64, the shape of `targets`
        The last iterate of each solve.
    status : ndarray of int32, the shape of `targets`
        Outcome codes, see :data:`OUTCOMES`: 0 step limit reached, 1 both
        tolerances met, 2 step below step_tol only, 3 stopped with the step
        not below step_tol.
    """
    code = _family_code(family)
    if theta is None:
        if code not in (8, 9):
            raise ValueError(f"theta is required for family {family!r}")
        theta = 0.0
    targets = A.real_array(targets, "targets")
    shape = targets.shape
    flat = np.ascontiguousarray(targets.reshape(-1))
    t = np.full(flat.size, np.nan)
    status = np.zeros(flat.size, dtype=np.int32)
    call("inverseDerivPhiBB", flat, A.int_at(flat.size), A.double_at(A.real_scalar(delta, "delta")),
         A.double_at(A.real_scalar(theta, "theta")), t, A.int_at(code),
         *_solver_settings(step_tol, residual_tol, max_iter), status)
    return t.reshape(shape), status.reshape(shape)


def _cond_b6(function):
    prob = ctypes.c_double()
    deriv = ctypes.c_double()
    prob_at, deriv_at = ctypes.byref(prob), ctypes.byref(deriv)

    def one(u, v, w, outer, inner):
        function(u, v, w, outer, inner, prob_at, deriv_at)
        return prob.value, deriv.value

    return one


def cond_b6_prob(u, v, w, outer_theta, inner_theta, *, workers=None):
    """Conditional distribution of W given (U, V) in the nested Gumbel copula
    (``CondB6Prob`` over arrays).

    The inner parameter joins U and V, the outer one joins that pair with W.

    Parameters
    ----------
    u, v : array_like of float
        Conditioning values in (0, 1).
    w : array_like of float
        Where P(W <= w | U = u, V = v) is evaluated, in (0, 1].
    outer_theta, inner_theta : array_like of float
        Outer and inner Gumbel parameters (a copula for
        ``inner_theta >= outer_theta >= 1``; not validated: any value is
        data, as for the host routine).
    workers : int, optional
        Threads: None (the default) or -1 every core the process may use,
        1 the caller's thread only.

    Returns
    -------
    prob : ndarray of float64
        P(W <= w | U = u, V = v).
    density : ndarray of float64
        Its derivative in w, the conditional density.

    Notes
    -----
    Arguments broadcast like a ufunc's; one library call per distinct pair
    of parameters, bit for bit the values of ``tarpo.host.cond_b6_prob``.
    """
    def compute(values, settings):
        u_, v_, w_ = values
        prob, density = np.empty(u_.size), np.empty(u_.size)
        run("tarpo_cond_b6_prob_values", u_.size, u_, v_, w_, *settings, prob, density,
            workers=workers, brief=u_.size <= BRIEF)
        return prob, density

    return by_parameters((u, v, w), (outer_theta, inner_theta),
                         ("u", "v", "w", "outer_theta", "inner_theta"), compute, outputs=2)


def host_cond_b6_prob(u, v, w, outer_theta, inner_theta):
    """Conditional distribution of W given (U, V) in the nested Gumbel copula
    (``CondB6Prob``).

    The inner parameter joins U and V, the outer one joins that pair with W.

    Parameters
    ----------
    u, v : array_like of float
        Conditioning values in (0, 1).
    w : array_like of float
        Where P(W <= w | U = u, V = v) is evaluated, in (0, 1].
    outer_theta, inner_theta : array_like of float
        Outer and inner Gumbel parameters (a copula for
        ``inner_theta >= outer_theta >= 1``; not validated).

    Returns
    -------
    prob : ndarray of float64
        P(W <= w | U = u, V = v).
    density : ndarray of float64
        Its derivative in w, the conditional density.

    Notes
    -----
    Arguments broadcast like a ufunc's; the wrapper calls the library once
    per element through ctypes, so it suits arrays of moderate size.
    """
    # One pair of result cells per call: each thread gets its own.
    one = _cond_b6(routine("CondB6Prob"))
    return A.elementwise(one, (u, v, w, outer_theta, inner_theta),
                         ("u", "v", "w", "outer_theta", "inner_theta"), outputs=2)


def get_random_w_b6(targets, u, v, outer_theta, inner_theta, *, step_tol=1e-10,
                    residual_tol=1e-10, max_iter=100):
    """Conditional draws of W given (U, V) in the nested Gumbel copula
    (``getRandomW_B6``).

    For each draw solves ``cond_b6_prob(u, v, w, ...)[0] == target`` for w by
    a safeguarded Newton iteration from w = 0.5.  Uniform random targets
    give draws of W conditional on the pairs where the iteration converges,
    which is not assured: it can cycle, and with uniform targets about 0.5%
    of the draws at ``(outer_theta, inner_theta) = (7, 9.5)`` (1.6% at
    (10, 15), 0.15% at (2, 6)) end with status 0 and a residual up to 0.98.
    Check `status` and discard or redraw those; more steps do not help.

    Parameters
    ----------
    targets : array_like of float
        Target probabilities.
    u, v : array_like of float
        Conditioning values; broadcast with `targets` (one pair for many
        targets is fine).
    outer_theta, inner_theta : float
        Outer and inner Gumbel parameters, shared by all draws.
    step_tol, residual_tol : float, optional
        Tolerances on the last step and the last residual.
    max_iter : int, optional
        Most Newton steps per draw.

    Returns
    -------
    w : ndarray of float64, the broadcast shape
    status : ndarray of int32, the broadcast shape
        Outcome codes as for :func:`inverse_deriv_phi_bb` (see
        :data:`OUTCOMES`).
    """
    shape, (targets, u, v) = A.broadcast_vectors((targets, u, v), ("targets", "u", "v"))
    w = np.full(targets.size, np.nan)
    status = np.zeros(targets.size, dtype=np.int32)
    call("getRandomW_B6", targets, A.int_at(targets.size), u, v,
         A.double_at(A.real_scalar(outer_theta, "outer_theta")),
         A.double_at(A.real_scalar(inner_theta, "inner_theta")), w,
         *_solver_settings(step_tol, residual_tol, max_iter), status)
    return w.reshape(shape), status.reshape(shape)


def _gumbel_parameters(theta_outer, theta_inner):
    outer = A.real_scalar(theta_outer, "theta_outer")
    inner = A.real_scalar(theta_inner, "theta_inner")
    if not np.isfinite(outer) or outer < 1:
        raise ValueError(f"theta_outer must be finite and at least 1, got {outer}")
    if not np.isfinite(inner) or inner < outer:
        raise ValueError(f"theta_inner must be finite and at least theta_outer ({outer}), "
                         f"got {inner}")
    return outer, inner


def _unit_interval(value, name):
    array = A.real_array(value, name)
    outside = (array <= 0) | (array >= 1)
    if outside.any():
        raise ValueError(f"{name} must lie in the open interval (0, 1); "
                         f"got {array[outside].flat[0]}")
    return array


def nested_gumbel_conditional(u: Any, v: Any, theta_outer: float, theta_inner: float,
                              size: Union[None, int, Tuple[int, ...]] = None,
                              random_state: Any = None, *, workers: Optional[int] = None,
                              progress: Any = None) -> Any:
    """Draw W given (U, V) = (u, v) in the nested Gumbel copula.

    Each draw is the w with ``cond_b6_prob(u, v, w, theta_outer,
    theta_inner)[0] == q`` for a uniform q from `random_state`, found by a
    bracketed Newton-bisection solver that always converges:
    ``|w - w*| <= 1e-12`` for the root w* (or, where the conditional
    distribution is nearly flat at the root, a residual at most 1e-14).
    Unlike :func:`get_random_w_b6`, no draw is left unconverged.

    Parameters
    ----------
    u, v : array_like of float
        Conditioning values in the open interval (0, 1); NaN gives a NaN
        draw.
    theta_outer, theta_inner : float
        Gumbel parameters with ``1 <= theta_outer <= theta_inner``: the
        inner one joins U and V, the outer one joins that pair with W.
    size : int or tuple of ints, optional
        Shape of the draws; `u` and `v` broadcast to it.  Default: the
        broadcast shape of `u` and `v` (a float for scalars).
    random_state : None, int, numpy.random.Generator or RandomState, optional
        Source of the uniforms, as in SciPy: a seed or a generator.  The
        same seed gives the same draws for any `workers`.
    workers : int, optional
        Threads: None (the default) or -1 every core the process may use,
        1 the caller's thread only.
    progress : bool or callable, optional
        None: a bar (tqdm) when standard error is a terminal and the call
        turns out long; True: always a bar; False: none; a callable gets
        the fraction done, in [0, 1], on the calling thread.

    Returns
    -------
    ndarray of float64, or float
        The draws, in [0, 1].

    Raises
    ------
    ValueError
        For parameters outside the domain, or `u`, `v` outside (0, 1).
    KeyboardInterrupt
        On Ctrl-C during the call, within a fraction of a second.
    """
    outer, inner = _gumbel_parameters(theta_outer, theta_inner)
    u = _unit_interval(u, "u")
    v = _unit_interval(v, "v")
    shape = A.broadcast_shape((u, v), ("u", "v"))
    if size is not None:
        size = (size,) if np.ndim(size) == 0 else tuple(size)
        try:
            shape = np.broadcast_shapes(shape, size)
        except ValueError:
            raise ValueError(f"u and v (shape {shape}) do not broadcast to size {size}") from None
        if shape != size:
            raise ValueError(f"u and v (shape {u.shape}, {v.shape}) do not broadcast to size "
                             f"{size}")
    rng = random_state if isinstance(random_state, (np.random.Generator,
                                                    np.random.RandomState)) else \
        np.random.default_rng(random_state)
    targets = np.ascontiguousarray(rng.random(shape), dtype=np.float64).reshape(-1)
    u_flat = np.ascontiguousarray(np.broadcast_to(u, shape), dtype=np.float64).reshape(-1)
    v_flat = np.ascontiguousarray(np.broadcast_to(v, shape), dtype=np.float64).reshape(-1)
    w = np.empty(targets.size)
    run("tarpo_nested_gumbel_draws", targets.size, targets, u_flat, v_flat, outer, inner, w,
        None, workers=workers, progress=progress)
    return w.reshape(shape)[()]
