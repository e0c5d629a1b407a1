#!/usr/bin/python3
"""Every routine through the Python package beside the peer a user would
pick instead, on the same data in the same process.

For each case the two answers are compared first (exactly for counts,
allclose otherwise); only a case whose answers agree is timed.  Timing is a
warm-up call of each, then interleaved pairs (library, peer, library, peer,
...); the figure reported is the median of the per-pair ratios
peer time / library time, beside the median time of each side.  Peers run
single-threaded.

    /usr/bin/python3 bench/peers.py            # the full run; writes docs/
    /usr/bin/python3 bench/peers.py --smoke    # smallest sizes, one pair each

The full run rewrites the table and the machine section of
docs/performance.md and the plots docs/images/perf_*.png.  Pin it to one
core (--cpu, or taskset) so that the scheduler does not move it mid-pair.
"""

import os

# Before NumPy is imported: a peer must not borrow more cores than we use.
for _variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS",
                  "NUMEXPR_NUM_THREADS", "VECLIB_MAXIMUM_THREADS"):
    os.environ[_variable] = "1"

import argparse  # noqa: E402
import contextlib  # noqa: E402
import datetime  # noqa: E402
import platform  # noqa: E402
import shutil  # noqa: E402
import subprocess  # noqa: E402
import sys  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402
import zlib  # noqa: E402
from dataclasses import dataclass, field  # noqa: E402
from pathlib import Path  # noqa: E402
from typing import Callable  # noqa: E402

import numpy as np  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))


# ---- Data -----------------------------------------------------------------

SEED = 20261221


def rng_for(*key):
    """A generator of its own for each case family and size, so that adding,
    removing or resizing a case leaves every other case's data as it was."""
    return np.random.default_rng([SEED, zlib.crc32(repr(key).encode())])


# ---- Timing --------------------------------------------------------------

def seconds_of(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def repeats_for(f, floor):
    """How many calls of f make one timing of at least `floor` seconds, so
    that a fast routine is not measured against the clock's resolution."""
    once = seconds_of(f)
    return max(1, int(np.ceil(floor / max(once, 1e-9))))


def timed(f, repeats):
    start = time.perf_counter()
    for _ in range(repeats):
        f()
    return (time.perf_counter() - start) / repeats


@dataclass
class Timing:
    library: float  # median seconds per library call
    peer: float     # median seconds per peer call
    ratio: float    # median of the per-pair ratios peer / library
    pairs: int


def interleaved(library, peer, budget, min_pairs, max_pairs, floor):
    """Median times and median per-pair ratio, after one warm-up call each."""
    library()
    peer()
    lib_repeats = repeats_for(library, floor)
    peer_repeats = repeats_for(peer, floor)
    pair_cost = timed(library, lib_repeats) * lib_repeats + timed(peer, peer_repeats) * peer_repeats
    pairs = int(np.clip(budget / max(pair_cost, 1e-9), min_pairs, max_pairs))
    lib_times, peer_times = [], []
    for _ in range(pairs):
        lib_times.append(timed(library, lib_repeats))
        peer_times.append(timed(peer, peer_repeats))
    lib_times, peer_times = np.array(lib_times), np.array(peer_times)
    return Timing(float(np.median(lib_times)), float(np.median(peer_times)),
                  float(np.median(peer_times / lib_times)), pairs)


# ---- Cases ---------------------------------------------------------------

@dataclass
class Case:
    routine: str       # the library routine, as a host names it
    call: str          # the Python call that runs it
    peer_name: str     # what it is timed against
    size: str          # the size, as the table shows it
    library: Callable  # runs the routine through the Python package
    peer: Callable     # runs the peer on the same data
    agree: Callable    # (library answer, peer answer) -> (ok, how it was compared)
    group: str = ""    # for the plots
    x: float = 0.0     # for the plots
    pairs_per_call: float = 0.0  # kreg: design x evaluation pairs
    target: str = ""   # the ratio we aim at, when there is one
    result: dict = field(default_factory=dict)


def exactly_equal(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and bool(np.array_equal(a, b)), "exact"


def close(rtol, atol):
    def agree(a, b):
        a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
        ok = a.shape == b.shape and bool(np.allclose(a, b, rtol=rtol, atol=atol))
        return ok, f"allclose {rtol:g}/{atol:g}"
    return agree


def solutions_agree(atol):
    """Newton solves, possibly from different starts (the library carries its
    iterate from target to target): both must stop short of the step limit on
    the same targets, nearly all of them, with solutions that agree there."""
    def agree(a, b):
        (t_a, s_a), (t_b, s_b) = a, b
        done_a, done_b = s_a != 0, s_b != 0
        ok = bool(np.array_equal(done_a, done_b)) and done_a.mean() > 0.99 and \
            bool(np.allclose(t_a[done_a], t_b[done_a], rtol=0, atol=atol))
        return ok, f"allclose 0/{atol:g}, same finished set"
    return agree


def tau_cases(sizes, tarpo):
    from scipy.stats import kendalltau
    cases = []
    for n in sizes:
        rng = rng_for("tau_EC", n)
        ranks = rng.permutation(n).astype(np.int32)
        x = np.arange(n)
        cases.append(Case("tau_EC", "tarpo.host.tau_ec", "scipy.stats.kendalltau",
                          f"n = {n:.0e}", lambda r=ranks: tarpo.host.tau_ec(r),
                          lambda x=x, r=ranks: kendalltau(x, r).statistic,
                          close(1e-12, 1e-14), group="tau", x=n,
                          target=">= 3" if n == 10**6 else ""))
    return cases


def rho_cases(sizes, tarpo):
    from scipy.stats import spearmanr
    cases = []
    for n in sizes:
        rng = rng_for("rho_EC", n)
        ranks = rng.permutation(n).astype(np.int32)
        x = np.arange(n)
        cases.append(Case("rho_EC", "tarpo.host.rho_ec", "scipy.stats.spearmanr", f"n = {n}",
                          lambda r=ranks: tarpo.host.rho_ec(r),
                          lambda x=x, r=ranks: spearmanr(x, r).statistic,
                          close(1e-12, 1e-14), target=">= 10" if n == 20000 else ""))
    return cases


def empirfunc_cases(sizes, tarpo):
    """Both sides write into an array made once: the routine into `out`, which
    keeps its entries where the walk ends early (none here), and searchsorted
    into the array it returns, which it cannot be given."""
    cases = []
    for n in sizes:
        rng = rng_for("empirfunc", n)
        values = np.sort(rng.random(n))
        sample = np.sort(rng.random(n))
        steps = np.full(n, n, dtype=np.int32)
        cases.append(Case("empirfunc", "tarpo.host.empirfunc", 'numpy.searchsorted(side="right")',
                          f"n = {n:.0e}",
                          lambda v=values, s=sample, o=steps: tarpo.host.empirfunc(v, s, out=o),
                          lambda v=values, s=sample: np.searchsorted(s, v, side="right"),
                          exactly_equal, target=">= 10" if n == 10**7 else ""))
    return cases


def empircop_cases(sizes, tarpo):
    """Both sides write into a table made once, so that neither pays for
    fresh pages: the routine through the package's own call (the package's
    empircop allocates its result), NumPy by two in-place int32 cumsums, whose
    32-bit sums wrap as the routine's do."""
    from tarpo._library import call
    from tarpo import _arrays as A
    cases = []
    for n in sizes:
        rng = rng_for("empircop", n)
        cells = rng.integers(0, 4, size=(n, n), dtype=np.int32)
        ours = np.zeros((n, n), dtype=np.int32)
        theirs = np.zeros((n, n), dtype=np.int32)

        def library(c=cells, out=ours, n=n):
            call("empircop", A.int_at(n), c.reshape(-1), out.reshape(-1))
            return out

        def peer(c=cells, out=theirs):
            np.cumsum(c, axis=0, dtype=np.int32, out=out)
            np.cumsum(out, axis=1, dtype=np.int32, out=out)
            return out

        cases.append(Case("empircop", 'tarpo._library.call("empircop", ...)',
                          "numpy.cumsum twice, in place", f"{n} x {n}", library,
                          peer, exactly_equal, target=">= 25" if n == 5000 else ""))
    return cases


def bincount_histogram(x, y, breaks_x, breaks_y):
    """The histogram as one pass of searchsorted per coordinate and one
    bincount of the flat cells, ordered as histogram2d orders its result (x
    bin first), in the library's bins: (b[t], b[t + 1]], the
    last one unbounded above, nothing at or below b[0]."""
    m = breaks_x.size - 1
    a = np.searchsorted(breaks_x, x, side="left") - 1
    b = np.searchsorted(breaks_y, y, side="left") - 1
    np.minimum(a, m - 1, out=a)
    np.minimum(b, m - 1, out=b)
    inside = (a >= 0) & (b >= 0)
    cells = np.bincount((a * m + b)[inside], minlength=m * m)
    return cells.reshape(m, m).astype(np.float64)


def joint_density_cases(points, bins, tarpo):
    """Breaks from 0 to 1 and points inside (0, 1), never on a break, so that
    the library's bins (a, b] and histogram2d's [a, b) hold the same points.
    Two peers: numpy.histogram2d, and the faster searchsorted + bincount."""
    cases = []
    for n in points:
        rng = rng_for("jointDensity", n)
        x, y = rng.random(n), rng.random(n)
        for m in bins:
            even = np.linspace(0.0, 1.0, m + 1)
            cuts = rng_for("jointDensity breaks", n, m).random(m - 1)
            uneven = np.concatenate(([0.0], np.sort(cuts), [1.0]))
            for kind, breaks in (("uneven", uneven), ("even", even)):
                target = {100: ">= 20", 1000: ">= 8"}.get(m, "") if n == 10**6 else ""

                def library(x=x, y=y, b=breaks):
                    return tarpo.host.joint_density(x, y, b, b)

                def histogram2d(x=x, y=y, b=breaks):
                    return np.histogram2d(x, y, bins=[b, b])[0]

                def bincount(x=x, y=y, b=breaks):
                    return bincount_histogram(x, y, b, b)

                for peer_name, peer, goal in (("numpy.histogram2d", histogram2d, target),
                                              ("searchsorted + bincount", bincount, "")):
                    cases.append(Case("jointDensity", "tarpo.host.joint_density",
                                      f"{peer_name}, {kind} breaks",
                                      f"{n:.0e} points, {m} bins", library, peer,
                                      exactly_equal, target=goal))
    return cases


# The Nadaraya-Watson estimate in NumPy at its best: blocks of evaluation
# points of about 2^16 distances each, so that the block stays in cache, and
# in-place ufuncs into two buffers allocated once, so that no block allocates.
def numpy_nadaraya_watson(design, responses, evaluation, kernel, bandwidth):
    n, dims = design.shape
    rows = max(1, (1 << 16) // max(n, 1))
    coordinates = np.ascontiguousarray(design.T)
    squared_all = np.empty((rows, n))
    scratch_all = np.empty((rows, n))
    out = np.empty(evaluation.shape[0])
    for start in range(0, evaluation.shape[0], rows):
        block = evaluation[start:start + rows]
        squared, scratch = squared_all[:block.shape[0]], scratch_all[:block.shape[0]]
        np.subtract(block[:, 0, np.newaxis], coordinates[0], out=squared)
        np.multiply(squared, squared, out=squared)
        for k in range(1, dims):
            np.subtract(block[:, k, np.newaxis], coordinates[k], out=scratch)
            np.multiply(scratch, scratch, out=scratch)
            np.add(squared, scratch, out=squared)
        np.divide(squared, bandwidth, out=squared)
        if kernel == 7:
            np.multiply(squared, -0.5, out=squared)
            np.exp(squared, out=squared)
        else:  # kernel 4: 1 - q inside the unit ball, 0 outside
            np.subtract(1.0, squared, out=squared)
            np.maximum(squared, 0.0, out=squared)
        np.multiply(squared, responses, out=scratch)
        out[start:start + block.shape[0]] = (np.add.reduce(scratch, axis=1)
                                             / np.add.reduce(squared, axis=1))
    return out


def kreg_bandwidth(kernel, dims):
    # Kernel 4's support then reaches every evaluation point's neighbours.
    return 0.05 if kernel == 7 else 0.25 * dims


def kreg_cases(points, statsmodels_points, large_points, dims_list, tarpo):
    """Every dimension count at `points` against NumPy and at
    `statsmodels_points` against statsmodels; 3 coordinates also at
    `large_points`, the size of the single-core goals."""
    from statsmodels.nonparametric.kernel_regression import KernelReg
    cases = []
    for dims in dims_list:
        sizes = [(points, ("numpy", )), (statsmodels_points, ("statsmodels", ))]
        if dims == 3 and large_points:
            sizes.append((large_points, ("numpy", )))
        for n, peers in sizes:
            rng = rng_for("kreg", dims, n)
            design, evaluation = rng.random((n, dims)), rng.random((n, dims))
            responses = rng.random(n)
            for kernel in (7, 4):
                bandwidth = kreg_bandwidth(kernel, dims)
                for peer_kind in peers:
                    if peer_kind == "statsmodels" and kernel != 7:
                        continue

                    def library(d=design, r=responses, e=evaluation, k=kernel, b=bandwidth):
                        return tarpo.host.kreg(d, r, e, k, b)

                    if peer_kind == "numpy":
                        def peer(d=design, r=responses, e=evaluation, k=kernel, b=bandwidth):
                            return numpy_nadaraya_watson(d, r, e, k, b)
                        name = "in-place chunked NumPy Nadaraya-Watson"
                    else:
                        # Local constant, Gaussian: its product of N(0, h) factors
                        # is exp(-0.5 |x|^2 / h^2), so h = sqrt(bandwidth).
                        def peer(d=design, r=responses, e=evaluation, b=bandwidth):
                            model = KernelReg(r, d, var_type="c" * d.shape[1], reg_type="lc",
                                              bw=[np.sqrt(b)] * d.shape[1])
                            return model.fit(e)[0]
                        name = "statsmodels KernelReg"
                    target = ""
                    if dims == 3 and peer_kind == "numpy" and n == points:
                        target = ">= 2" if kernel == 7 else ">= 5"
                    if dims == 3 and n == large_points:
                        target = ">= 3 (AVX-512)" if kernel == 7 else ">= 10"
                    cases.append(Case("kreg", "tarpo.host.kreg", f"{name}, kernel {kernel}",
                                      f"{n} x {n}, nDims {dims}", library, peer,
                                      close(1e-9, 1e-12), group=f"kreg-{peer_kind}-{kernel}",
                                      x=dims, pairs_per_call=float(n) * n, target=target))
    return cases


# ---- Newton solvers in NumPy, the same formulas, tolerances and cap -----

def derivative_pair(family, delta, theta):
    """g and g' of inverseDerivPhiBB's families 1, 6 and 8, as written."""
    if family == 1:
        def g(t):
            return -delta * theta * t ** (-1 - theta) * (t ** -theta - 1) ** (delta - 1)

        def slope(t):
            base = t ** -theta - 1
            return (delta * (delta - 1) * theta * theta * t ** (-2 - 2 * theta)
                    * base ** (delta - 2)
                    - delta * theta * (-1 - theta) * t ** (-2 - theta) * base ** (delta - 1))
    elif family == 6:
        def g(t):
            s = 1 - t
            w = s ** theta
            return -delta * theta * (w / s) * (-np.log(1 - w)) ** (delta - 1) / (1 - w)

        def slope(t):
            s = 1 - t
            w = s ** theta
            log_1mw = np.log(1 - w)
            return (delta * theta * (w / s / s) * (-log_1mw) ** (delta - 2)
                    * ((delta - 1) * theta * w - log_1mw * (theta - 1 + w))
                    / ((w - 1) * (w - 1)))
    elif family == 8:
        def g(t):
            return -delta * (-np.log(t)) ** (delta - 1) / t

        def slope(t):
            minus_log = -np.log(t)
            l_pow = minus_log ** (delta - 2)
            return delta * (l_pow * minus_log + (delta - 1) * l_pow) / t / t
    else:
        raise ValueError(family)
    return lambda t: (g(t), slope(t))


# Elements per block of the NumPy peers that work element by element, so that
# their temporaries stay in cache.
CHUNK = 1 << 16


def numpy_newton(equation, targets, step_tol, residual_tol, max_iter):
    """The safeguarded Newton iteration of the library, every target of a
    block of CHUNK at once from 0.5; a target leaves the active set when its
    own tests stop it.  equation(indices, w) takes indices into `targets`."""
    x, status = np.empty(targets.size), np.empty(targets.size, dtype=np.int32)
    for start in range(0, targets.size, CHUNK):
        stop = min(start + CHUNK, targets.size)
        x[start:stop], status[start:stop] = newton_block(
            lambda i, w, s=start: equation(i + s, w), targets[start:stop], step_tol,
            residual_tol, max_iter)
    return x, status


def newton_block(equation, targets, step_tol, residual_tol, max_iter):
    n = targets.size
    x = np.full(n, 0.5)
    step = np.ones(n)
    residual = np.ones(n)
    steps = np.zeros(n, dtype=np.int32)
    active = np.arange(n)
    for _ in range(max_iter):
        if active.size == 0:
            break
        xa = x[active]
        value, slope = equation(active, xa)
        e = value - targets[active]
        nxt = xa - e / slope
        nxt = np.where(nxt < 0, 0.5 * xa, np.where(nxt > 1, xa + 0.5 * (1 - xa), nxt))
        step[active] = np.abs(xa - nxt)
        residual[active] = np.abs(e)
        x[active] = nxt
        steps[active] += 1
        go_on = (step[active] > step_tol) & (residual[active] > residual_tol)
        active = active[go_on]
    status = np.where(step < step_tol, np.where(residual < residual_tol, 1, 2), 3)
    status = np.where(steps >= max_iter, 0, status).astype(np.int32)
    return x, status


STEP_TOL, RESIDUAL_TOL, MAX_ITER = 1e-10, 1e-9, 100

FAMILIES = {1: ("BB1", 1.5, 2.0), 6: ("BB6", 1.5, 2.0), 8: ("Gumbel", 2.0, 0.0)}


def inverse_deriv_cases(sizes, tarpo):
    cases = []
    for family, (name, delta, theta) in FAMILIES.items():
        pair = derivative_pair(family, delta, theta)
        for n in sizes:
            rng = rng_for("inverseDerivPhiBB", family, n)
            targets = pair(rng.uniform(0.05, 0.95, n))[0]

            def library(y=targets, f=family, d=delta, th=theta):
                return tarpo.host.inverse_deriv_phi_bb(y, f, d, th, step_tol=STEP_TOL,
                                                  residual_tol=RESIDUAL_TOL, max_iter=MAX_ITER)

            def peer(y=targets, p=pair):
                return numpy_newton(lambda _, t: p(t), y, STEP_TOL, RESIDUAL_TOL, MAX_ITER)

            cases.append(Case("inverseDerivPhiBB", "tarpo.host.inverse_deriv_phi_bb",
                              f"vectorised NumPy Newton, {name}",
                              f"n = {n:.0e}", library, peer, solutions_agree(1e-8),
                              target=">= 1.2" if family == 8 else "for information"))
    return cases


OUTER, INNER = 1.5, 2.5


def nested_gumbel_prob(x, p, w):
    """CondB6Prob's value and slope in w, with X and P of the pair given."""
    return nested_gumbel_formula(x, p, w, OUTER, INNER)


def nested_gumbel_formula(x, p, w, to, ti):
    """CondB6Prob's closed forms as the library writes them, with the terms in
    G gathered and the powers of T taken from L = T^(1/to): a logarithm, an
    exponential and three powers per element, most of it in place."""
    minus_log_w = np.log(w)
    np.negative(minus_log_w, out=minus_log_w)
    g = np.power(minus_log_w, to)
    t = p + g
    l_ = np.power(t, 1 / to)
    e = np.subtract(x, l_)
    np.exp(e, out=e)
    e *= np.power(x, to - 1)                 # E X^(to - 1)
    e /= x + (ti - 1)
    inner_terms = (ti - 1) * p
    inner_terms += (ti - to) * g
    scale = e * l_
    t2 = t * t
    scale /= t2                              # E X^(to - 1) L / (T^2 (X + ti - 1))
    prob = p * l_
    prob += inner_terms
    prob *= scale
    nn = l_ + (to - 1)
    nn *= inner_terms
    pl = p * l_
    nn += pl * l_
    nn += (2 * (to - 1)) * pl
    nn += (to * (to - 1)) * p
    deriv = g / minus_log_w                  # Q = G / (-ln w)
    deriv *= scale
    deriv *= nn
    t *= w
    deriv /= t                               # Q E X^(to - 1) L N / (T^3 w (X + ti - 1))
    return prob, deriv


def random_w_cases(sizes, tarpo):
    cases = []
    for n in sizes:
        rng = rng_for("getRandomW_B6", n)
        targets, u, v = rng.random(n), rng.uniform(0.01, 0.99, n), rng.uniform(0.01, 0.99, n)

        def library(y=targets, u=u, v=v):
            return tarpo.host.get_random_w_b6(y, u, v, OUTER, INNER, step_tol=STEP_TOL,
                                         residual_tol=RESIDUAL_TOL, max_iter=MAX_ITER)

        def peer(y=targets, u=u, v=v):
            x = ((-np.log(u)) ** INNER + (-np.log(v)) ** INNER) ** (1 / INNER)
            p = x ** OUTER
            return numpy_newton(lambda i, w: nested_gumbel_prob(x[i], p[i], w), y, STEP_TOL,
                                RESIDUAL_TOL, MAX_ITER)

        cases.append(Case("getRandomW_B6", "tarpo.host.get_random_w_b6",
                          "vectorised NumPy Newton", f"n = {n:.0e}", library,
                          peer, solutions_agree(1e-8), target=">= 4"))
    return cases


# ---- The workload API ----------------------------------------------------

def tau_b_cases(sizes, tarpo):
    """Kendall's tau-b of raw data with ties (two decimals of a normal pair),
    both on one thread."""
    from scipy.stats import kendalltau
    cases = []
    for n in sizes:
        rng = rng_for("tau_b", n)
        x = np.round(rng.normal(size=n), 2)
        y = np.round(0.5 * x + rng.normal(size=n), 2)
        cases.append(Case("tarpo_correlation (tau-b)", "tarpo.kendall_tau(x, y, workers=1)",
                          "scipy.stats.kendalltau", f"n = {n:.0e}, tied",
                          lambda x=x, y=y: tarpo.kendall_tau(x, y, workers=1),
                          lambda x=x, y=y: kendalltau(x, y).statistic,
                          close(1e-12, 1e-14), target=">= 4" if n == 10**6 else ""))
    return cases


def in_chunks(kernel, outputs=1):
    """kernel(out..., *inputs) over blocks of CHUNK elements, into arrays
    made once: the in-place NumPy form of an element-wise formula."""
    def run(*inputs):
        n = inputs[0].size
        out = [np.empty(n) for _ in range(outputs)]
        for start in range(0, n, CHUNK):
            part = slice(start, start + CHUNK)
            kernel(*(o[part] for o in out), *(a[part] for a in inputs))
        return out[0] if outputs == 1 else tuple(out)
    return run


def phi_prime_gumbel_numpy(delta):
    def kernel(out, t):  # -delta L^(delta - 1) / t with L = -log t
        np.log(t, out=out)
        np.negative(out, out=out)
        np.power(out, delta - 1, out=out)
        np.multiply(out, -delta, out=out)
        np.divide(out, t, out=out)
    return in_chunks(kernel)


def phi_prime_prime_gumbel_numpy(delta):
    def kernel(out, t):  # delta (L^(delta - 2) L + (delta - 1) L^(delta - 2)) / t / t
        np.log(t, out=out)
        np.negative(out, out=out)
        np.add(out, delta - 1, out=out)
        lp = np.negative(np.log(t))
        np.power(lp, delta - 2, out=lp)
        np.multiply(out, lp, out=out)
        np.multiply(out, delta, out=out)
        np.divide(out, t, out=out)
        np.divide(out, t, out=out)
    return in_chunks(kernel)


def kc_gumbel_numpy(delta):
    def kernel(out, t):  # t - t log(t) / delta
        np.log(t, out=out)
        np.multiply(out, t, out=out)
        np.multiply(out, -1 / delta, out=out)
        np.add(out, t, out=out)
    return in_chunks(kernel)


def phi_prime_bb1_numpy(delta, theta):
    def kernel(out, t):  # -delta theta t^(-1 - theta) (t^(-theta) - 1)^(delta - 1)
        power = np.power(t, -theta)
        np.subtract(power, 1, out=out)
        np.power(out, delta - 1, out=out)
        np.multiply(out, power, out=out)
        np.divide(out, t, out=out)
        np.multiply(out, -delta * theta, out=out)
    return in_chunks(kernel)


def phi_prime_bb6_numpy(delta, theta):
    def kernel(out, t):  # -delta theta s^(theta - 1) lambda^(delta - 1) / (1 - w)
        s = np.subtract(1, t)
        w = np.power(s, theta)
        np.negative(w, out=out)
        np.log1p(out, out=out)       # log(1 - w) = -lambda
        np.negative(out, out=out)
        np.power(out, delta - 1, out=out)
        np.subtract(1, w, out=w)
        np.divide(out, w, out=out)
        np.power(s, theta - 1, out=s)
        np.multiply(out, s, out=out)
        np.multiply(out, -delta * theta, out=out)
    return in_chunks(kernel)


def phi_prime_bb7_numpy(delta, theta):
    def kernel(out, t):  # -delta theta s^(theta - 1) (1 - w)^(-1 - delta)
        s = np.subtract(1, t)
        np.power(s, theta, out=out)
        np.subtract(1, out, out=out)
        np.power(out, -1 - delta, out=out)
        np.power(s, theta - 1, out=s)
        np.multiply(out, s, out=out)
        np.multiply(out, -delta * theta, out=out)
    return in_chunks(kernel)


def kernel4_numpy(out, x):
    np.subtract(1, x, out=out)
    np.multiply(out, x < 1, out=out)


def kernel7_numpy(out, x):
    np.multiply(x, -0.5, out=out)
    np.exp(out, out=out)


def cond_b6_numpy(outer, inner):
    def kernel(prob, deriv, u, v, w):
        x = ((-np.log(u)) ** inner + (-np.log(v)) ** inner) ** (1 / inner)
        prob[:], deriv[:] = nested_gumbel_formula(x, x ** outer, w, outer, inner)
    return in_chunks(kernel, outputs=2)


def value_cases(sizes, tarpo):
    """The array value routines on one thread, against the NumPy formula in
    place over blocks of CHUNK elements."""
    cases = []
    delta = 2.5
    for n in sizes:
        rng = rng_for("values", n)
        t = rng.uniform(0.01, 0.99, n)
        q = rng.uniform(0.0, 20.0, n)
        u, v, w = (rng.uniform(0.01, 0.99, n) for _ in range(3))
        rows = (
            ("tarpo_generator_values (PhiPrimeGumbel)", "tarpo.phi_prime_gumbel(t, 2.5, workers=1)",
             lambda t=t: tarpo.phi_prime_gumbel(t, delta, workers=1),
             lambda t=t, f=phi_prime_gumbel_numpy(delta): f(t)),
            ("tarpo_generator_values (PhiPrimePrimeGumbel)", "tarpo.phi_prime_prime_gumbel(t, 2.5, workers=1)",
             lambda t=t: tarpo.phi_prime_prime_gumbel(t, delta, workers=1),
             lambda t=t, f=phi_prime_prime_gumbel_numpy(delta): f(t)),
            ("tarpo_generator_values (KCGumbel)", "tarpo.kc_gumbel(t, 2.5, workers=1)",
             lambda t=t: tarpo.kc_gumbel(t, delta, workers=1),
             lambda t=t, f=kc_gumbel_numpy(delta): f(t)),
            ("tarpo_generator_values (PhiPrimeBB1)", "tarpo.phi_prime_bb1(t, 1.5, 2, workers=1)",
             lambda t=t: tarpo.phi_prime_bb1(t, 1.5, 2.0, workers=1),
             lambda t=t, f=phi_prime_bb1_numpy(1.5, 2.0): f(t)),
            ("tarpo_generator_values (PhiPrimeBB6)", "tarpo.phi_prime_bb6(t, 1.5, 2, workers=1)",
             lambda t=t: tarpo.phi_prime_bb6(t, 1.5, 2.0, workers=1),
             lambda t=t, f=phi_prime_bb6_numpy(1.5, 2.0): f(t)),
            ("tarpo_generator_values (PhiPrimeBB7)", "tarpo.phi_prime_bb7(t, 1.5, 2, workers=1)",
             lambda t=t: tarpo.phi_prime_bb7(t, 1.5, 2.0, workers=1),
             lambda t=t, f=phi_prime_bb7_numpy(1.5, 2.0): f(t)),
            ("tarpo_kernel_values (kernel4)", "tarpo.kernel4(u, workers=1)",
             lambda u=u: tarpo.kernel4(u, workers=1),
             lambda u=u, f=in_chunks(kernel4_numpy): f(u)),
            ("tarpo_kernel_values (kernel7)", "tarpo.kernel7(x, workers=1)",
             lambda q=q: tarpo.kernel7(q, workers=1),
             lambda q=q, f=in_chunks(kernel7_numpy): f(q)),
            ("tarpo_cond_b6_prob_values", "tarpo.cond_b6_prob(u, v, w, 1.5, 2.5, workers=1)",
             lambda u=u, v=v, w=w: tarpo.cond_b6_prob(u, v, w, OUTER, INNER, workers=1),
             lambda u=u, v=v, w=w, f=cond_b6_numpy(OUTER, INNER): f(u, v, w)),
        )
        for routine, call, library, peer in rows:
            cases.append(Case(routine, call, "the NumPy formula, in place",
                              f"n = {n:.0e}", library, peer, close(1e-12, 1e-300),
                              target=">= 1" if n == 10**6 else ""))
    return cases


# ---- Threads --------------------------------------------------------------

WORKER_COUNTS = (1, 2, 4, 8, 15)


@contextlib.contextmanager
def every_core():
    """Threads need the cores: lift the pinning of the run for the block."""
    pinned = os.sched_getaffinity(0)
    os.sched_setaffinity(0, range(os.cpu_count()))
    try:
        yield
    finally:
        os.sched_setaffinity(0, pinned)


def thread_scaling(name, call, workers_list, rounds):
    """Median seconds per worker count, the counts taken in turn in each
    round so that a burst of load touches all of them alike; the answers of
    every count must be bit-identical."""
    workers_list = [w for w in workers_list if w <= os.cpu_count()]
    with every_core():
        reference = call(1)
        identical = all(np.array_equal(call(w), reference, equal_nan=True)
                        for w in workers_list)
        times = {w: [] for w in workers_list}
        for _ in range(rounds):
            for w in workers_list:
                times[w].append(seconds_of(lambda: call(w)))
    medians = {w: float(np.median(t)) for w, t in times.items()}
    return {"name": name, "identical": identical, "seconds": medians}


def scaling_rows(sizes, tarpo, rounds):
    rows, p = sizes["corr_scaling"]
    rng = rng_for("threads")
    data = rng.normal(size=(rows, p))
    n = sizes["draws"]
    u, v = rng.uniform(0.01, 0.99, n), rng.uniform(0.01, 0.99, n)
    workers = WORKER_COUNTS if sizes is SIZES else (1, 2)
    return [
        thread_scaling(f"`tarpo.corr(data, \"kendall\", workers=k)`, {rows} x {p} "
                       f"({p * (p - 1) // 2} pairs of columns)",
                       lambda k: tarpo.corr(data, "kendall", workers=k), workers, rounds),
        thread_scaling(f"`tarpo.nested_gumbel_conditional(u, v, 2, 6, random_state=7, "
                       f"workers=k)`, {n:.0e} draws",
                       lambda k: tarpo.nested_gumbel_conditional(u, v, 2.0, 6.0, random_state=7,
                                                                 workers=k),
                       (1, os.cpu_count()), rounds),
    ]


def scaling_text(results):
    lines = ["| Call | Workers | Median time | Speed-up over 1 | Results |",
             "|---|---|---|---|---|"]
    for r in results:
        one = r["seconds"][min(r["seconds"])]
        for w, seconds in r["seconds"].items():
            same = "bit-identical to 1" if r["identical"] else "**differ**"
            lines.append(f"| {r['name']} | {w} | {seconds_text(seconds)} | "
                         f"{one / seconds:.2f}x | {same} |")
    return "\n".join(lines)


# ---- R: the matrix of tau-b ----------------------------------------------

R_MATRIX = """
args <- commandArgs(trailingOnly = TRUE)
n <- as.integer(args[2]); p <- as.integer(args[3]); calls <- as.integer(args[4])
m <- matrix(readBin(args[1], "double", n * p), nrow = n, ncol = p, byrow = TRUE)
seconds <- numeric(calls)
for (i in seq_len(calls)) {
  start <- proc.time()[["elapsed"]]
  r <- cor(m, method = "kendall")
  seconds[i] <- proc.time()[["elapsed"]] - start
}
writeBin(c(median(seconds), as.vector(t(r))), args[5])
"""


def r_kendall_matrix(n, p, calls, tarpo, cpu, work):
    """R's cor(matrix, method = "kendall") in Rscript on a file of the data,
    against tarpo.corr in this process on one thread, on the same core."""
    if shutil.which("Rscript") is None:
        return None, "Rscript not found"
    data = np.round(rng_for("R matrix", n, p).normal(size=(n, p)), 2)
    data_file, result_file = Path(work) / "matrix.bin", Path(work) / "matrix_result.bin"
    script = Path(work) / "matrix.R"
    data.tofile(data_file)
    script.write_text(R_MATRIX)
    pin = ["taskset", "-c", str(cpu)] if cpu is not None else []
    run = subprocess.run(pin + ["Rscript", "--vanilla", str(script), str(data_file), str(n),
                                str(p), str(calls), str(result_file)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        return None, "R matrix script failed:\n" + run.stderr
    result = np.fromfile(result_file)
    theirs = result[1:].reshape(p, p)
    ours = tarpo.corr(data, "kendall", workers=1)
    repeats = repeats_for(lambda: tarpo.corr(data, "kendall", workers=1), 0.02)
    library = float(np.median([timed(lambda: tarpo.corr(data, "kendall", workers=1), repeats)
                               for _ in range(7)]))
    return {"n": n, "p": p, "calls": calls, "library": library, "peer": float(result[0]),
            "ratio": float(result[0]) / library,
            "agree": bool(np.allclose(ours, theirs, rtol=1e-12, atol=1e-14))}, ""


# ---- R --------------------------------------------------------------------

def r_kendall(n, pairs, library_path, work):
    """R's cor(method = "kendall") against the R package, in one R session."""
    if shutil.which("Rscript") is None:
        return None, "Rscript not found"
    # The package carries the library's sources only in its built tarball.
    build = subprocess.run(["bash", str(ROOT / "R" / "tarpo" / "tools" / "build-package.sh"),
                            str(work)], capture_output=True, text=True)
    if build.returncode != 0:
        return None, "R package build failed:\n" + build.stdout + build.stderr
    tarball = next(Path(work).glob("tarpo_*.tar.gz"))
    r_library = Path(work) / "library"
    r_library.mkdir()
    install = subprocess.run(["R", "CMD", "INSTALL", f"--library={r_library}", str(tarball)],
                             capture_output=True, text=True)
    if install.returncode != 0:
        return None, "R CMD INSTALL failed:\n" + install.stdout + install.stderr
    result_file = Path(work) / "r_kendall.txt"
    env = dict(os.environ, R_LIBS=str(r_library), TARPO_LIBRARY=str(library_path))
    run = subprocess.run(["Rscript", "--vanilla", str(ROOT / "bench" / "r_kendall.R"), str(n),
                          str(pairs), "20261221", str(result_file)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    if run.returncode != 0:
        return None, "r_kendall.R failed:\n" + run.stderr
    fields = result_file.read_text().split()
    return {"n": int(fields[0]), "pairs": int(fields[1]), "library": float(fields[2]),
            "peer": float(fields[3]), "ratio": float(fields[4]), "agree": fields[5] == "TRUE",
            "ours": float(fields[6]), "theirs": float(fields[7])}, ""


# ---- The native harness: each routine beside its literal baseline --------

# Baseline benchmark -> the library's benchmark with the same arguments.
NATIVE_PAIRS = {
    "BM_TauPairwiseLoop": ("BM_TauEC", "tau_EC", "pairwise count of the definition"),
    "BM_JointDensityLiteralSweep": ("BM_JointDensity", "jointDensity",
                                    "literal sweep over the shifted breaks"),
    "BM_InverseDerivPhiBBLiteral": ("BM_InverseDerivPhiBB", "inverseDerivPhiBB",
                                    "literal loop, g and g' apart"),
    "BM_GetRandomW_B6Literal": ("BM_GetRandomW_B6", "getRandomW_B6",
                                "literal loop calling CondB6Prob"),
    "BM_KregPlainLoop": ("BM_KregSweep", "kreg", "plain in-order loop"),
}
NATIVE_FILTER = ("^BM_(InverseDerivPhiBB|GetRandomW_B6|JointDensity)|"
                 "^BM_Kreg(PlainLoop|Sweep)/dims:[138]/|"
                 "^BM_Tau(EC|PairwiseLoop)/n:(1000|10000)$")


def native_rows(binary):
    """Medians of five repetitions, run in random interleaving, of every
    routine benchmark that has a literal baseline beside it."""
    import json
    run = subprocess.run([str(binary), f"--benchmark_filter={NATIVE_FILTER}",
                          "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                          "--benchmark_min_time=0.2", "--benchmark_format=json"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return None, "the benchmark program failed:\n" + run.stderr
    medians = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3,
                                                        "s": 1.0}[b["time_unit"]]
    rows = []
    for name, seconds in medians.items():
        base, _, args = name.partition("/")
        if base not in NATIVE_PAIRS:
            continue
        library_base, routine, baseline = NATIVE_PAIRS[base]
        library = medians.get(f"{library_base}/{args}")
        if library:
            rows.append((routine, args.replace("/", ", ").replace(":", " "), baseline, library,
                         seconds, seconds / library, native_target(routine, args)))
    rows.sort(key=lambda row: (row[0], natural_key(row[1])))
    return rows, ""


def natural_key(text):
    return [int(part) if part.isdigit() else part for part in text.replace(",", " ").split()]


def native_target(routine, args):
    if routine == "inverseDerivPhiBB":
        return ">= 1.5"
    if routine == "kreg":
        return {"kernel:7": ">= 4 (nDims 3)", "kernel:4": ">= 8 (nDims 3)"}.get(args, "")
    return ""


def native_table_text(rows):
    lines = ["| Routine | Arguments | Baseline | Library | Baseline time | Ratio | Target |",
             "|---|---|---|---|---|---|---|"]
    for routine, args, baseline, library, seconds, ratio, target in rows:
        lines.append(f"| `{routine}` | {args} | {baseline} | {seconds_text(library)} | "
                     f"{seconds_text(seconds)} | {ratio:.2f}x | {target} |")
    return "\n".join(lines)


# ---- Report ---------------------------------------------------------------

def seconds_text(s):
    if s >= 1:
        return f"{s:.2f} s"
    if s >= 1e-3:
        return f"{s * 1e3:.3g} ms"
    return f"{s * 1e6:.3g} µs"


def commit_text():
    run = subprocess.run(["git", "-C", str(ROOT), "describe", "--always", "--dirty"],
                         capture_output=True, text=True)
    return run.stdout.strip() or "unknown"


# Taken before the run writes its plots, which would mark the tree dirty.
COMMIT_AT_START = commit_text()


def avx512_text():
    with contextlib.suppress(OSError):
        if " avx512f" in Path("/proc/cpuinfo").read_text():
            return " with AVX-512"
    return " (AVX2, no AVX-512)"


LOAD_AT_START = ", ".join(f"{x:.1f}" for x in os.getloadavg())


def machine_text(cpu):
    # The model name alone ("AMD EPYC") does not tell the generations apart.
    fields = {}
    with contextlib.suppress(OSError):
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            key, _, value = line.partition(":")
            fields.setdefault(key.strip(), value.strip())
            if not key.strip():
                break
    model = fields.get("model name", "unknown")
    if "cpu family" in fields:
        model += f" (cpu family {fields['cpu family']}, model {fields.get('model', '?')})"
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    import scipy
    import statsmodels
    r_version = "not run"
    if shutil.which("R"):
        r_version = subprocess.run(["R", "--version"], capture_output=True,
                                   text=True).stdout.splitlines()[0]
    return "\n".join([
        f"- Run: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, "
        f"pinned to CPU {cpu}" if cpu is not None else "- Run: not pinned",
        f"- Processor: {model}{avx512_text()}, {os.cpu_count()} logical CPUs; load average "
        f"at the start {LOAD_AT_START}, at the end "
        f"{load} (other jobs shared the machine)",
        f"- System: {platform.platform()}; Python {platform.python_version()}, "
        f"NumPy {np.__version__}, SciPy {scipy.__version__}, statsmodels "
        f"{statsmodels.__version__}; {r_version}",
        f"- Library: Release build (g++ -O3, -ffp-contract=off) of commit {COMMIT_AT_START}",
    ])


def table_text(cases, r_row, matrix_row):
    lines = ["| Routine (through) | Size | Peer | Library | Peer time | Ratio | Target | Agreement |",
             "|---|---|---|---|---|---|---|---|"]
    for c in cases:
        r = c.result
        routine = f"`{c.routine}` (`{c.call}`)"
        if not r.get("agree"):
            lines.append(f"| {routine} | {c.size} | {c.peer_name} | - | - | - | {c.target} | "
                         f"**disagree** ({r.get('how', '')}) |")
            continue
        lines.append(f"| {routine} | {c.size} | {c.peer_name} | {seconds_text(r['library'])} "
                     f"| {seconds_text(r['peer'])} | {r['ratio']:.2f}x | {c.target} | "
                     f"{r['how']} |")
        if c.routine == "tau_EC" and r_row is not None and c.x == r_row["n"]:
            agreement = "allclose 1e-12" if r_row["agree"] else "**disagree**"
            lines.append(f"| `tau_EC` (R package's `tau_ec`) | n = {r_row['n']:.0e} | R cor(method = "
                         f"\"kendall\") | {seconds_text(r_row['library'])} | "
                         f"{seconds_text(r_row['peer'])} | {r_row['ratio']:.0f}x | >= 100 | "
                         f"{agreement} |")
        if c.routine.startswith("tarpo_correlation") and matrix_row is not None \
                and c is [d for d in cases if d.routine == c.routine][-1]:
            m = matrix_row
            agreement = "allclose 1e-12/1e-14" if m["agree"] else "**disagree**"
            lines.append(f"| `tarpo_correlation_matrix` (`tarpo.corr(data, \"kendall\", "
                         f"workers=1)`) | {m['n']} x {m['p']}, tied | R cor(matrix, method = "
                         f"\"kendall\") in Rscript, {m['calls']} call(s) | "
                         f"{seconds_text(m['library'])} | {seconds_text(m['peer'])} | "
                         f"{m['ratio']:.0f}x | >= 1000 | {agreement} |")
    return "\n".join(lines)


def replace_between(text, name, body):
    begin, end = f"<!-- {name}:begin -->", f"<!-- {name}:end -->"
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    return f"{head}{begin}\n{body}\n{end}{tail}"


def plots(cases, r_row, out_dir):
    os.environ.setdefault("MPLCONFIGDIR", str(Path(tempfile.gettempdir()) / "tarpo-mpl"))
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    taus = [c for c in cases if c.group == "tau" and c.result.get("agree")]
    fig, ax = plt.subplots(figsize=(6.4, 4.4))
    ns = [c.x for c in taus]
    ax.loglog(ns, [c.result["library"] for c in taus], "o-", label="tarpo.host.tau_ec")
    ax.loglog(ns, [c.result["peer"] for c in taus], "s-", label="scipy.stats.kendalltau")
    if r_row is not None and r_row["agree"]:
        ax.loglog([r_row["n"]], [r_row["library"]], "^", label="tau_EC (R package)")
        ax.loglog([r_row["n"]], [r_row["peer"]], "v", label='R cor(method = "kendall")')
    ax.set_xlabel("n (pairs)")
    ax.set_ylabel("seconds per call (median)")
    ax.set_title("Kendall's tau of n pairs, one core")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(out_dir / "perf_tau.png", dpi=110)
    plt.close(fig)

    fig, ax = plt.subplots(figsize=(6.4, 4.4))
    series = {}
    for c in cases:
        if c.routine != "kreg" or not c.result.get("agree"):
            continue
        kind, kernel = c.group.split("-")[1:]
        points = c.size.split(",")[0]
        library_label = f"kreg kernel {kernel}, {points}"
        peer_label = ("in-place chunked NumPy" if kind == "numpy" else "statsmodels KernelReg") + \
            f" kernel {kernel}, {points}"
        series.setdefault(library_label, []).append((c.x, c.pairs_per_call / c.result["library"]))
        series.setdefault(peer_label, []).append((c.x, c.pairs_per_call / c.result["peer"]))
    for label, points in series.items():
        points.sort()
        style = "o-" if label.startswith("kreg") else "s--"
        ax.loglog([p[0] for p in points], [p[1] for p in points], style, label=label)
    ax.set_xscale("log")
    dims = sorted({p[0] for points in series.values() for p in points})
    ax.set_xticks(dims, [str(int(d)) for d in dims])
    ax.minorticks_off()
    ax.set_xlabel("nDims")
    ax.set_ylabel("design x evaluation pairs per second")
    ax.set_title("Nadaraya-Watson regression, one core")
    ax.grid(True, which="both", alpha=0.3)
    if series:
        ax.legend(fontsize="small")
    fig.tight_layout()
    fig.savefig(out_dir / "perf_kreg.png", dpi=110)
    plt.close(fig)


# ---- Main -----------------------------------------------------------------

SIZES = {
    "tau": [10**4, 10**5, 10**6, 10**7],
    "rho": [1000, 5000, 20000, 23079],
    "empirfunc": [10**4, 10**5, 10**6, 10**7],
    "empircop": [100, 1000, 5000],
    "joint_points": [10**6, 10**7],
    "joint_bins": [10, 100, 1000],
    "kreg_points": 4000,
    "kreg_statsmodels_points": 500,
    "kreg_large_points": 10000,
    "kreg_dims": [1, 3, 8],
    "newton": [10**3, 10**4, 10**5, 10**6],
    "r_n": 10**4,
    "tau_b": [10**6],
    "values": [10**6],
    "r_matrix": (10**4, 5, 1),
    "corr_scaling": (10**5, 16),
    "draws": 10**6,
}

SMOKE_SIZES = {
    "tau": [10**3], "rho": [100], "empirfunc": [1000], "empircop": [10],
    "joint_points": [1000], "joint_bins": [10], "kreg_points": 50,
    "kreg_statsmodels_points": 20, "kreg_large_points": 0, "kreg_dims": [1, 3], "newton": [100], "r_n": 100,
    "tau_b": [1000], "values": [1000], "r_matrix": (200, 3, 1), "corr_scaling": (500, 3),
    "draws": 1000,
}


def all_cases(sizes, tarpo):
    return (tau_cases(sizes["tau"], tarpo) + tau_b_cases(sizes["tau_b"], tarpo)
            + rho_cases(sizes["rho"], tarpo)
            + empirfunc_cases(sizes["empirfunc"], tarpo)
            + empircop_cases(sizes["empircop"], tarpo)
            + joint_density_cases(sizes["joint_points"], sizes["joint_bins"], tarpo)
            + kreg_cases(sizes["kreg_points"], sizes["kreg_statsmodels_points"],
                         sizes["kreg_large_points"], sizes["kreg_dims"], tarpo)
            + inverse_deriv_cases(sizes["newton"], tarpo)
            + random_w_cases(sizes["newton"], tarpo)
            + value_cases(sizes["values"], tarpo))


@contextlib.contextmanager
def quiet_descriptor_one():
    """The library writes its console lines on descriptor 1; the report goes
    to a copy of it, and descriptor 1 to /dev/null while routines run."""
    sys.stdout.flush()
    saved = os.dup(1)
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.close(null)
    report = os.fdopen(saved, "w", buffering=1)
    previous = sys.stdout
    sys.stdout = report
    try:
        yield
    finally:
        sys.stdout = previous
        report.flush()
        os.dup2(saved, 1)
        report.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--smoke", action="store_true",
                        help="smallest sizes, one pair each; writes nothing under docs/")
    parser.add_argument("--library", help="libTarpo.so to load (default: TARPO_LIBRARY, then "
                        "build/libTarpo.so)")
    parser.add_argument("--cpu", type=int, help="pin the run (and R) to this CPU")
    parser.add_argument("--out", help="where the page and plots go (default: docs/; "
                        "with --smoke, a temporary directory)")
    parser.add_argument("--only", help="run only the routines whose name contains this")
    parser.add_argument("--no-r", action="store_true", help="skip the R comparison")
    parser.add_argument("--native", help="the Google Benchmark program (build/bench/"
                        "tarpo_benchmarks): also run each routine beside its literal baseline")
    parser.add_argument("--budget", type=float, default=3.0,
                        help="seconds of timing per case (default 3)")
    args = parser.parse_args()

    library_path = Path(args.library or os.environ.get("TARPO_LIBRARY")
                        or ROOT / "build" / "libTarpo.so").resolve()
    os.environ["TARPO_LIBRARY"] = str(library_path)
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    import tarpo

    sizes = SMOKE_SIZES if args.smoke else SIZES
    if args.smoke:
        budget, min_pairs, max_pairs, floor, r_pairs = 0.0, 1, 1, 0.0, 1
    else:
        budget, min_pairs, max_pairs, floor, r_pairs = args.budget, 3, 25, 0.02, 7
    cases = all_cases(sizes, tarpo)
    if args.only:
        cases = [c for c in cases if args.only in c.routine]

    failures = []
    with quiet_descriptor_one():
        for c in cases:
            ok, how = c.agree(c.library(), c.peer())
            c.result = {"agree": ok, "how": how}
            if not ok:
                failures.append(f"{c.routine}, {c.size}, {c.peer_name}: answers disagree ({how})")
                print(f"{c.routine:18} {c.size:24} {c.peer_name:40} DISAGREE ({how})", flush=True)
                continue
            t = interleaved(c.library, c.peer, budget, min_pairs, max_pairs, floor)
            c.result.update(library=t.library, peer=t.peer, ratio=t.ratio, pairs=t.pairs)
            print(f"{c.routine:18} {c.size:24} {c.peer_name:40} {seconds_text(t.library):>10} "
                  f"{seconds_text(t.peer):>10} {t.ratio:9.2f}x  ({t.pairs} pairs, {how})",
                  flush=True)
        r_row = None
        if not args.no_r and (args.only is None or args.only in "tau_EC"):
            with tempfile.TemporaryDirectory() as work:
                r_row, problem = r_kendall(sizes["r_n"], r_pairs, library_path, work)
            if r_row is None:
                failures.append("R comparison: " + problem)
            elif not r_row["agree"]:
                failures.append(f"R comparison: tau {r_row['ours']} against {r_row['theirs']}")
            else:
                print(f"{'tau_EC (R)':18} {'n = %.0e' % r_row['n']:24} {'R cor kendall':40} "
                      f"{seconds_text(r_row['library']):>10} {seconds_text(r_row['peer']):>10} "
                      f"{r_row['ratio']:9.0f}x  ({r_row['pairs']} pairs)", flush=True)

        matrix_row = None
        if not args.no_r and (args.only is None or args.only in "tarpo_correlation"):
            with tempfile.TemporaryDirectory() as work:
                matrix_row, problem = r_kendall_matrix(*sizes["r_matrix"], tarpo, args.cpu,
                                                       work)
            if matrix_row is None:
                failures.append("R matrix comparison: " + problem)
            elif not matrix_row["agree"]:
                failures.append("R matrix comparison: the matrices disagree")
            else:
                print(f"{'corr (R matrix)':18} {matrix_row['n']} x {matrix_row['p']:<18} "
                      f"{'R cor(matrix) kendall':40} {seconds_text(matrix_row['library']):>10} "
                      f"{seconds_text(matrix_row['peer']):>10} {matrix_row['ratio']:9.0f}x",
                      flush=True)

        scaling = []
        if args.only is None or args.only in "threads":
            scaling = scaling_rows(sizes, tarpo, 1 if args.smoke else 5)
            for r in scaling:
                if not r["identical"]:
                    failures.append(f"{r['name']}: results differ between worker counts")
                for w, seconds in r["seconds"].items():
                    print(f"{'threads':18} {w:<24} {r['name'].replace('`', '')[:40]:40} "
                          f"{seconds_text(seconds):>10}", flush=True)

        rows = None
        if args.native and not args.smoke:
            rows, problem = native_rows(Path(args.native).resolve())
            if rows is None:
                failures.append("native harness: " + problem)
            for routine, arguments, baseline, library, seconds, ratio, _ in rows or []:
                print(f"{routine:18} {arguments:24} {baseline:40} {seconds_text(library):>10} "
                      f"{seconds_text(seconds):>10} {ratio:9.2f}x", flush=True)

    if args.out:
        out = Path(args.out)
    elif args.smoke:
        out = Path(tempfile.mkdtemp(prefix="tarpo-peers-"))
    else:
        out = ROOT / "docs"
    (out / "images").mkdir(parents=True, exist_ok=True)
    plots(cases, r_row, out / "images")
    page = out / "performance.md"
    # A smoke run always starts from the committed page: one left in its
    # folder by an older version may lack the newer sections.
    text = page.read_text() if page.exists() and not args.smoke else \
        (ROOT / "docs" / "performance.md").read_text()
    text = replace_between(text, "table", table_text(cases, r_row, matrix_row))
    if scaling:
        text = replace_between(text, "scaling", scaling_text(scaling))
    text = replace_between(text, "machine", machine_text(args.cpu))
    if rows:
        text = replace_between(text, "native", native_table_text(rows))
    page.write_text(text)
    print(f"wrote {page} and {out / 'images'}/perf_*.png")
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
