#!/usr/bin/python3
"""Measures the value routines of libTarpo against mpmath and writes the accuracy table.

Every routine is called through the built library (ctypes), on doubles, and
compared with its mathematical value: the closed form evaluated by mpmath at a
working precision of 256 bits plus whatever the argument's distance from 0 or
1 can cancel, so the reference is exact to far beyond a double.  Errors are in
units in the last place of the exact value.  The solvers' roots are compared
with mpmath's findroot on the same closed forms, in units of the step
tolerance.  The vector exponential and cosine of the kreg sweep, internal to
the library, are computed by the tool vector_math_dump (built from
docs/accuracy/vector_math_dump.cpp with the tests) for every instruction set
the processor runs.  The workload API's nested Gumbel draws are compared with
findroot in units of their header's tolerances, and its array value routines
with the scalar ones bit for bit.

    /usr/bin/python3 docs/accuracy/measure.py            # writes docs/accuracy.md
    /usr/bin/python3 docs/accuracy/measure.py --reference tests/unit/archimedean/accuracy_reference.inc

The library is TARPO_LIBRARY, else build/libTarpo.so; the tool is
TARPO_VECTOR_MATH_DUMP, else docs/accuracy/vector_math_dump in the library's
build tree.  The inputs come from fixed seeds, so a run on an unchanged
library reproduces the table.  The exit status is 1 when a routine exceeds
its bound somewhere (for the array routines: when one value differs).
"""

import argparse
import ctypes
import math
import os
import random
import runpy
import struct
import subprocess
import sys

import mpmath
from mpmath import mp, mpf

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DBL_MAX = sys.float_info.max
DBL_MIN = sys.float_info.min  # smallest normal

# ---- The library -------------------------------------------------------------

def _routine_symbols():
    """The exported symbols, from the table the build generates for Python."""
    table = runpy.run_path(os.path.join(ROOT, "python", "tarpo", "_symbols.py"))
    return table["ROUTINE_SYMBOLS"]


MEASURED = ["PhiPrimeBB1", "PhiPrimePrimeBB1", "PhiPrimeBB2", "PhiPrimePrimeBB2",
            "PhiPrimeBB3", "PhiPrimePrimeBB3", "PhiPrimeBB6", "PhiPrimePrimeBB6",
            "PhiPrimeBB7", "PhiPrimePrimeBB7", "PhiPrimeGumbel", "PhiPrimePrimeGumbel",
            "KCGumbel", "PrimeKCGumbel", "kernel1", "kernel2", "kernel3", "kernel4",
            "kernel5", "kernel6", "kernel7", "CondB6Prob", "getRandomW_B6", "inverseDerivPhiBB"]
SYMBOLS = {name: _routine_symbols()[name] for name in MEASURED}


def load_library(path):
    lib = ctypes.CDLL(path)
    d = ctypes.c_double
    pd = ctypes.POINTER(ctypes.c_double)
    pi = ctypes.POINTER(ctypes.c_int)
    functions = {}
    for name, symbol in SYMBOLS.items():
        f = getattr(lib, symbol)
        if name.startswith("kernel"):
            f.argtypes, f.restype = [d], d
        elif name.endswith("Gumbel"):
            f.argtypes, f.restype = [d, d], d
        elif name.startswith("Phi"):
            f.argtypes, f.restype = [d, d, d], d
        elif name == "CondB6Prob":
            f.argtypes, f.restype = [d, d, d, d, d, pd, pd], None
        elif name == "getRandomW_B6":
            f.argtypes = [pd, pi, pd, pd, pd, pd, pd, pd, pd, pi, pi]
            f.restype = None
        else:
            f.argtypes = [pd, pi, pd, pd, pd, pi, pd, pd, pi, pi]
            f.restype = None
        functions[name] = f
    return functions


# ---- Exact values --------------------------------------------------------------


def precision_for(*arguments):
    """Bits enough for the closed forms at these arguments: 256, plus what
    1 - t (or a power of it) can cancel next to 0 and next to 1."""
    extra = 0
    for a in arguments:
        a = abs(a)
        if 0 < a < 1:
            extra = max(extra, -math.log2(a), -math.log2(1 - a) if a < 1 else 0)
    return 256 + 64 + int(extra)


# The closed forms as the mathematics reads them (phi' and phi'' of each
# generator, the Gumbel Kendall function): nothing here is rearranged for
# floating point, the working precision takes care of cancellation.
def exact_generator(name, t, delta, theta):
    t, d, th = mpf(t), mpf(delta), mpf(theta)
    log, exp = mpmath.log, mpmath.exp
    if name in ("PhiPrimeBB1", "PhiPrimePrimeBB1"):
        base = t ** -th - 1
        if name == "PhiPrimeBB1":
            return -d * th * t ** (-1 - th) * base ** (d - 1)
        return (d * (d - 1) * th ** 2 * t ** (-2 - 2 * th) * base ** (d - 2)
                + d * th * (1 + th) * t ** (-2 - th) * base ** (d - 1))
    if name in ("PhiPrimeBB2", "PhiPrimePrimeBB2"):
        e = exp(d * (t ** -th - 1))
        if name == "PhiPrimeBB2":
            return -d * th * t ** (-1 - th) * e
        return (d ** 2 * th ** 2 * t ** (-2 - 2 * th) * e + d * th * (1 + th) * e * t ** (-th - 2))
    if name in ("PhiPrimeBB3", "PhiPrimePrimeBB3"):
        lt = log(t)
        lp = (-lt) ** th
        lead = d * th * lp * exp(d * lp)
        if name == "PhiPrimeBB3":
            return lead / (t * lt)
        return lead * (th - 1 + d * th * lp - lt) / lt ** 2 / t ** 2
    if name in ("PhiPrimeBB6", "PhiPrimePrimeBB6"):
        s = 1 - t
        w = s ** th
        lam = -log(1 - w)
        if name == "PhiPrimeBB6":
            return -d * th * s ** (th - 1) * lam ** (d - 1) / (1 - w)
        return (d * th * s ** (th - 2) * lam ** (d - 2) * ((d - 1) * th * w + lam * (th - 1 + w))
                / (1 - w) ** 2)
    if name in ("PhiPrimeBB7", "PhiPrimePrimeBB7"):
        s = 1 - t
        w = s ** th
        if name == "PhiPrimeBB7":
            return -d * th * s ** (th - 1) * (1 - w) ** (-1 - d)
        return d * th * s ** (th - 2) * (1 - w) ** (-2 - d) * (th - 1 + w + d * th * w)
    if name == "PhiPrimeGumbel":
        return -d * (-log(t)) ** (d - 1) / t
    if name == "PhiPrimePrimeGumbel":
        ll = -log(t)
        return d * ll ** (d - 2) * (ll + d - 1) / t ** 2
    if name == "KCGumbel":
        return t - t * log(t) / d
    if name == "PrimeKCGumbel":
        return 1 - (log(t) + 1) / d
    raise KeyError(name)


KERNEL2_FACTOR = 1.570796325  # the double the kernel multiplies by


def exact_kernel(name, x, rounded_product=True):
    """kernel2 is the cosine of the product that it forms in double (the
    sweep of kreg forms the same one); with rounded_product=False, of the
    exact product of the two doubles."""
    if name == "kernel2":
        if not 0 < x < 1:
            return mpf(0)
        product = mpf(KERNEL2_FACTOR * x) if rounded_product else mpf(KERNEL2_FACTOR) * mpf(x)
        return mpmath.cos(product)
    x = mpf(x)
    if name == "kernel1":
        return mpf(0.5) if 0 < x < 1 else mpf(0)
    if name == "kernel3":
        return 1 - abs(x) if 0 < x < 1 else mpf(0)
    if name == "kernel4":
        return 1 - x if x < 1 else mpf(0)
    if name == "kernel5":
        return (1 - x) ** 2 if x < 1 else mpf(0)
    if name == "kernel6":
        return (1 - x) ** 3 if x < 1 else mpf(0)
    return mpmath.exp(-x / 2)


def exact_cond_b6(u, v, w, outer, inner):
    """The conditional distribution and density in the closed form of their
    derivation, exactly."""
    u, v, w, to, ti = mpf(u), mpf(v), mpf(w), mpf(outer), mpf(inner)
    log, exp = mpmath.log, mpmath.exp
    a = (-log(u)) ** ti
    b = (-log(v)) ** ti
    g = (-log(w)) ** to
    x = (a + b) ** (1 / ti)
    p = x ** to
    t = p + g
    l = t ** (1 / to)
    e = exp(x - l)
    prob = e * t ** (1 / to - 2) * x ** (to - 1) * ((ti - 1) * t - (to - 1) * g + p * l) / (x + ti - 1)
    q = (-log(w)) ** (to - 1)
    n = ((l + to - 1) * (ti - 1) * t + t ** (2 / to) * p + 2 * (to - 1) * p * l
         + to * (to - 1) * p - (to - 1) * l * g - (to - 1) ** 2 * g)
    deriv = q * e * t ** (1 / to - 3) * x ** (to - 1) * n / (w * (x + ti - 1))
    return prob, deriv


# The ulp bound of each routine: the header's for the generator functions and
# CondB6Prob, the table test's (accuracy_test.cpp) for all of them.
BOUNDS = {name: 2 for name, _ in [
    ("PhiPrimeBB1", 0), ("PhiPrimePrimeBB1", 0), ("PhiPrimeBB2", 0), ("PhiPrimePrimeBB2", 0),
    ("PhiPrimeBB3", 0), ("PhiPrimePrimeBB3", 0), ("PhiPrimeBB6", 0), ("PhiPrimePrimeBB6", 0),
    ("PhiPrimeBB7", 0), ("PhiPrimePrimeBB7", 0), ("PhiPrimeGumbel", 0),
    ("PhiPrimePrimeGumbel", 0), ("KCGumbel", 0), ("PrimeKCGumbel", 0)]}
BOUNDS.update({"CondB6Prob prob": 2, "CondB6Prob probDeriv": 2, "kernel1": 0, "kernel2": 1,
               "kernel3": 0, "kernel4": 0, "kernel5": 1, "kernel6": 2, "kernel7": 1})


def bound_text(row):
    bound = BOUNDS.get(row.routine)
    return "none" if bound is None else "%g" % bound


# ---- Errors in ulp ---------------------------------------------------------------


def classify(got, exact):
    """The error of `got` in ulp of `exact`, or 'overflow' / 'underflow' where
    the exact value is outside the normal range of doubles."""
    if mpmath.isnan(exact):
        return "undefined"
    if abs(exact) > DBL_MAX:
        return "overflow"
    if exact != 0 and abs(exact) < DBL_MIN:
        return "underflow"
    if exact == 0:
        return 0.0 if got == 0 else math.inf
    if not math.isfinite(got):
        return math.inf
    exponent = int(mpmath.floor(mpmath.log(abs(exact), 2)))
    # log2 may round across a power of two: settle it exactly
    if abs(exact) < mpf(2) ** exponent:
        exponent -= 1
    elif abs(exact) >= mpf(2) ** (exponent + 1):
        exponent += 1
    return float(abs(mpf(got) - exact) / mpf(2) ** (exponent - 52))


class Row:
    def __init__(self, routine, band):
        self.routine, self.band = routine, band
        self.trials = 0
        self.errors = []
        self.overflow = self.underflow = 0
        self.worst = None  # (error, inputs)
        self.unsolved = 0  # solver rows: targets that ended on the step limit or NaN

    def add(self, error, inputs):
        self.trials += 1
        if error == "overflow":
            self.overflow += 1
            return
        if error == "underflow":
            self.underflow += 1
            return
        if error == "undefined":
            return
        self.errors.append(error)
        if self.worst is None or error > self.worst[0]:
            self.worst = (error, inputs)

    @property
    def peak(self):
        return max(self.errors) if self.errors else 0.0

    @property
    def rms(self):
        return math.sqrt(sum(e * e for e in self.errors) / len(self.errors)) if self.errors else 0.0


# ---- Inputs ------------------------------------------------------------------------


def log_uniform(rng, low, high):
    return math.exp(rng.uniform(math.log(low), math.log(high)))


def t_band(rng, band, n):
    """n doubles of a band of (0, 1); the ends of each band are included."""
    if band == "interior":
        points = [0.05, 0.95] + [rng.uniform(0.05, 0.95) for _ in range(n - 2)]
    elif band == "near 0":
        points = [1e-8, 1e-2] + [log_uniform(rng, 1e-8, 1e-2) for _ in range(n - 2)]
    elif band == "deep 0":
        points = [1e-300, 1e-8] + [log_uniform(rng, 1e-300, 1e-8) for _ in range(n - 2)]
    else:  # near 1: 1 - t from 2^-53 to 1e-2, exactly representable
        points = [1 - 2.0 ** -53, 1 - 2.0 ** -52, 1 - 1e-2]
        points += [1 - log_uniform(rng, 2.0 ** -52, 1e-2) for _ in range(n - 3)]
    return points


T_BANDS = {
    "interior": "t in [0.05, 0.95]",
    "near 0": "t in [1e-8, 1e-2]",
    "deep 0": "t in [1e-300, 1e-8]",
    "near 1": "1 - t in [2^-53, 1e-2]",
    "large exponent": "exponent in [16, 700]",
}


def large_exponent_band(rng, family, delta, theta, n):
    """t at which BB2's delta (t^(-theta) - 1) or BB3's delta L^theta, the
    argument of their exponential, lies in [16, 700]: next to overflow."""
    points = []
    for _ in range(n):
        e = rng.uniform(16, 700)
        if family == "BB2":
            t = (e / delta + 1) ** (-1 / theta)
        else:
            t = math.exp(-((e / delta) ** (1 / theta)))
        if 0 < t < 1:
            points.append(t)
    return points

# Parameters over each family's copula range (delta first, theta second), from
# the independence end to strong dependence.
FAMILIES = {
    "BB1": ("delta >= 1, theta > 0", [(1, 0.1), (1, 1), (1.5, 0.5), (1.5, 3), (3, 0.05), (3, 2),
                                       (8, 1), (1.2, 10)]),
    "BB2": ("delta > 0, theta > 0", [(0.1, 0.1), (0.5, 2), (1, 1), (2, 0.3), (4, 4), (10, 0.5),
                                      (0.05, 8), (0.001, 1)]),
    "BB3": ("delta > 0, theta >= 1", [(0.1, 1), (0.5, 1.5), (1, 1), (2, 3), (5, 1.2), (0.3, 8),
                                       (0.05, 10), (0.01, 20)]),
    "BB6": ("delta >= 1, theta >= 1", [(1, 1), (1, 2), (1.5, 1.2), (2, 2), (2.5, 1.3), (4, 6),
                                        (10, 1)]),
    "BB7": ("delta > 0, theta >= 1", [(0.1, 1), (0.5, 1.5), (1, 1), (1, 2), (2, 1.5), (5, 5),
                                       (0.05, 10)]),
    "Gumbel": ("delta >= 1", [(1, 0), (1.05, 0), (1.7, 0), (3, 0), (8, 0), (20, 0)]),
}
GENERATOR_ROUTINES = [
    ("PhiPrimeBB1", "BB1"), ("PhiPrimePrimeBB1", "BB1"), ("PhiPrimeBB2", "BB2"),
    ("PhiPrimePrimeBB2", "BB2"), ("PhiPrimeBB3", "BB3"), ("PhiPrimePrimeBB3", "BB3"),
    ("PhiPrimeBB6", "BB6"), ("PhiPrimePrimeBB6", "BB6"), ("PhiPrimeBB7", "BB7"),
    ("PhiPrimePrimeBB7", "BB7"), ("PhiPrimeGumbel", "Gumbel"), ("PhiPrimePrimeGumbel", "Gumbel"),
    ("KCGumbel", "Gumbel"), ("PrimeKCGumbel", "Gumbel"),
]
FAMILY_CODES = {"BB1": 1, "BB2": 2, "BB3": 3, "BB6": 6, "BB7": 7, "Gumbel": 8}

KERNEL_BANDS = {
    "kernel1": [("x in (0, 1)", (0.0, 1.0))],
    "kernel2": [("x in (0, 0.5)", (0.0, 0.5)), ("x in [0.5, 1 - 1e-3]", (0.5, 1 - 1e-3)),
                ("1 - x in [2^-53, 1e-3]", "near 1")],
    "kernel3": [("x in (0, 1)", (0.0, 1.0))],
    "kernel4": [("x in [-1e3, 0]", (-1e3, 0.0)), ("x in [0, 1)", (0.0, 1.0)),
                ("1 - x in [2^-53, 1e-3]", "near 1")],
    "kernel5": [("x in [-1e3, 0]", (-1e3, 0.0)), ("x in [0, 1)", (0.0, 1.0)),
                ("1 - x in [2^-53, 1e-3]", "near 1")],
    "kernel6": [("x in [-1e3, 0]", (-1e3, 0.0)), ("x in [0, 1)", (0.0, 1.0)),
                ("1 - x in [2^-53, 1e-3]", "near 1")],
    "kernel7": [("x in [-1415, 0]", (-1415.0, 0.0)), ("x in [0, 50]", (0.0, 50.0)),
                ("x in [50, 1500]", (50.0, 1500.0))],
}

# (outer, inner): independence, proper nestings (inner >= outer >= 1) near and
# far from it.
NESTINGS = [(1, 1), (1.2, 1.5), (1.5, 2.5), (2, 2), (2, 6), (4, 8), (1.1, 12)]
W_BANDS = {
    "interior": "u, v, w in [0.02, 0.98]",
    "w near 0": "w in [1e-300, 1e-2]",
    "w near 1": "1 - w in [2^-53, 1e-2]",
    "u, v at the ends": "u, v in [1e-12, 1e-2] or 1 - [2^-50, 1e-2]",
}


def w_point(rng, band):
    u, v, w = (rng.uniform(0.02, 0.98) for _ in range(3))
    if band == "w near 0":
        w = log_uniform(rng, 1e-300, 1e-2)
    elif band == "w near 1":
        w = 1 - log_uniform(rng, 2.0 ** -53, 1e-2)
    elif band == "u, v at the ends":
        def end():
            return log_uniform(rng, 1e-12, 1e-2) if rng.random() < 0.5 else \
                1 - log_uniform(rng, 2.0 ** -50, 1e-2)
        u, v = end(), end()
    return u, v, w


# ---- Measurements --------------------------------------------------------------------


def measure_generators(lib, rng, trials, reference):
    rows = []
    for routine, family in GENERATOR_ROUTINES:
        f = lib[routine]
        two = family == "Gumbel"
        for band in T_BANDS:
            if band == "large exponent" and family not in ("BB2", "BB3"):
                continue
            row = Row(routine, band)
            for delta, theta in FAMILIES[family][1]:
                if band == "large exponent":
                    points = large_exponent_band(rng, family, delta, theta, trials)
                else:
                    points = t_band(rng, band, trials)
                for k, t in enumerate(points):
                    got = f(t, delta) if two else f(t, delta, theta)
                    with mp.workprec(precision_for(t)):
                        exact = exact_generator(routine, t, delta, theta)
                        error = classify(got, exact)
                    row.add(error, (t, delta) if two else (t, delta, theta))
                    if reference is not None and k < 4 and not isinstance(error, str):
                        reference.append(("generator", routine, band, (t, delta, theta), [exact]))
            rows.append(row)
    return rows


def measure_kernels(lib, rng, trials, reference):
    rows, extra_rows = [], []
    for routine, bands in KERNEL_BANDS.items():
        f = lib[routine]
        for label, span in bands:
            row = Row(routine, label)
            unrounded = Row(routine + " (exact product)", label)
            for k in range(trials):
                if span == "near 1":
                    x = 1 - (2.0 ** -53 if k == 0 else log_uniform(rng, 2.0 ** -53, 1e-3))
                else:
                    x = rng.uniform(*span)
                    if x == 0 and routine in ("kernel1", "kernel2", "kernel3"):
                        continue
                got = f(x)
                with mp.workprec(precision_for(x)):
                    exact = exact_kernel(routine, x)
                    error = classify(got, exact)
                row.add(error, (x,))
                if routine == "kernel2":
                    with mp.workprec(precision_for(x)):
                        unrounded.add(classify(got, exact_kernel(routine, x, False)), (x,))
                if reference is not None and k < 12 and not isinstance(error, str):
                    reference.append(("kernel", routine, label, (x,), [exact]))
            rows.append(row)
            if routine == "kernel2":
                extra_rows.append(unrounded)
    return rows + extra_rows


def measure_cond_b6(lib, rng, trials, reference):
    prob_rows, deriv_rows = [], []
    cond = lib["CondB6Prob"]
    for band in W_BANDS:
        prob_row, deriv_row = Row("CondB6Prob prob", band), Row("CondB6Prob probDeriv", band)
        for outer, inner in NESTINGS:
            for k in range(trials):
                u, v, w = w_point(rng, band)
                prob, deriv = ctypes.c_double(), ctypes.c_double()
                cond(u, v, w, outer, inner, ctypes.byref(prob), ctypes.byref(deriv))
                with mp.workprec(precision_for(u, v, w)):
                    exact_prob, exact_deriv = exact_cond_b6(u, v, w, outer, inner)
                    e1 = classify(prob.value, exact_prob)
                    e2 = classify(deriv.value, exact_deriv)
                prob_row.add(e1, (u, v, w, outer, inner))
                deriv_row.add(e2, (u, v, w, outer, inner))
                if reference is not None and k < 4 and not isinstance(e1, str) \
                        and not isinstance(e2, str):
                    reference.append(("cond", "CondB6Prob", band, (u, v, w, outer, inner),
                                      [exact_prob, exact_deriv]))
        prob_rows.append(prob_row)
        deriv_rows.append(deriv_row)
    return prob_rows + deriv_rows


def as_pointer(values, kind=ctypes.c_double):
    return (kind * len(values))(*values)


def measure_inversion(lib, rng, trials, step_tol=1e-12, residual_tol=1e-300):
    """inverseDerivPhiBB on targets phi'(t0) rounded to doubles: the solved t
    against findroot's root of the same rounded target, per family."""
    rows = []
    cases = [(name, family) for name, family in GENERATOR_ROUTINES
             if name.startswith("PhiPrime") and not name.startswith("PhiPrimePrime")]
    cases.append(("KCGumbel", "Gumbel"))
    for routine, family in cases:
        code = 9 if routine == "KCGumbel" else FAMILY_CODES[family]
        row = Row("inverseDerivPhiBB, code %d (%s)" % (code, family), "t0 in [0.02, 0.98]")
        codes = {}
        for delta, theta in FAMILIES[family][1]:
            roots = [rng.uniform(0.02, 0.98) for _ in range(trials)]
            with mp.workprec(160):
                targets = [float(exact_generator(routine, t0, delta, theta)) for t0 in roots]
            count = ctypes.c_int(len(targets))
            out = as_pointer([0.0] * len(targets))
            status = as_pointer([0] * len(targets), ctypes.c_int)
            lib["inverseDerivPhiBB"](
                as_pointer(targets), ctypes.byref(count), ctypes.byref(ctypes.c_double(delta)),
                ctypes.byref(ctypes.c_double(theta)), out, ctypes.byref(ctypes.c_int(code)),
                ctypes.byref(ctypes.c_double(step_tol)),
                ctypes.byref(ctypes.c_double(residual_tol)), ctypes.byref(ctypes.c_int(200)),
                status)
            for i, y in enumerate(targets):
                if not math.isfinite(y):
                    continue  # phi'(t0) beyond the double range: no target to solve
                codes[status[i]] = codes.get(status[i], 0) + 1
                if status[i] == 0 or not math.isfinite(out[i]):
                    row.unsolved += 1  # the solver gave up: no root to compare
                    continue
                with mp.workprec(200):
                    def equation(t):
                        return mpmath.re(exact_generator(routine, t, delta, theta)) - mpf(y)
                    start = mpf(roots[i])
                    root = mpmath.findroot(equation, (start, start * (1 + mpf(2) ** -40)),
                                           tol=mpf(2) ** -180, verify=False)
                    row.add(float(abs(mpf(out[i]) - root) / mpf(step_tol)), (y, delta, theta))
        row.codes = codes
        rows.append(row)
    return rows


def measure_draws(lib, rng, trials, step_tol=1e-12, residual_tol=1e-300):
    rows = []
    for outer, inner in NESTINGS:
        row = Row("getRandomW_B6, outer %g, inner %g" % (outer, inner), "targets in [0.01, 0.99]")
        targets = [rng.uniform(0.01, 0.99) for _ in range(trials)]
        u = [rng.uniform(0.02, 0.98) for _ in range(trials)]
        v = [rng.uniform(0.02, 0.98) for _ in range(trials)]
        count = ctypes.c_int(trials)
        out = as_pointer([0.0] * trials)
        status = as_pointer([0] * trials, ctypes.c_int)
        lib["getRandomW_B6"](as_pointer(targets), ctypes.byref(count), as_pointer(u), as_pointer(v),
                             ctypes.byref(ctypes.c_double(outer)),
                             ctypes.byref(ctypes.c_double(inner)), out,
                             ctypes.byref(ctypes.c_double(step_tol)),
                             ctypes.byref(ctypes.c_double(residual_tol)),
                             ctypes.byref(ctypes.c_int(200)), status)
        codes = {}
        for i in range(trials):
            codes[status[i]] = codes.get(status[i], 0) + 1
            if status[i] == 0 or not math.isfinite(out[i]):
                row.unsolved += 1
                continue
            with mp.workprec(200):
                def equation(w):
                    return mpmath.re(exact_cond_b6(u[i], v[i], w, outer, inner)[0]) - \
                        mpf(targets[i])
                start = mpf(out[i])
                root = mpmath.findroot(equation, (start, start * (1 - mpf(2) ** -40)),
                                       tol=mpf(2) ** -180, verify=False)
                row.add(float(abs(mpf(out[i]) - root) / mpf(step_tol)),
                        (targets[i], u[i], v[i], outer, inner))
        row.codes = codes
        rows.append(row)
    return rows


# ---- The vector exp and cos of the kreg sweep ----------------------------------------

PIO2_BELOW = float.fromhex("0x1.921fb54442d18p0")  # the double just below pi/2
VECTOR_BOUND = 2  # the bound of tests/unit/simd/vector_math_test.cpp


def around(edges, neighbours, low, high):
    """Every double within `neighbours` steps of each edge, inside [low, high]."""
    points = []
    for edge in edges:
        below = above = edge
        points.append(edge)
        for _ in range(neighbours):
            if below > low:
                below = math.nextafter(below, low)
                points.append(below)
            if above < high:
                above = math.nextafter(above, high)
                points.append(above)
    return points


def vector_bands(rng, count, neighbours):
    """The bands of the unit test, (function, label, arguments)."""
    def uniform(low, high):
        return [rng.uniform(low, high) for _ in range(count)]
    grid = [KERNEL2_FACTOR * (i / count) for i in range(1, count)]
    edges = around([0.0, float.fromhex("0x1.921fb54442d18p-1"),
                    KERNEL2_FACTOR * math.nextafter(1.0, 0.0), KERNEL2_FACTOR, PIO2_BELOW],
                   neighbours, 0.0, PIO2_BELOW) + [5e-324]
    return [
        ("exp", "x in [-750, 712]", uniform(-750.0, 712.0)),
        ("exp", "x in [-2, 2]", uniform(-2.0, 2.0)),
        ("exp", "subnormal results, x in [-745.2, -708.4]", uniform(-745.2, -708.4)),
        ("exp", "x in [700, 709.78]", uniform(700.0, 709.78)),
        ("exp", "within %d doubles of -746, -745.13, -708.39, 0, 709.78, 710" % neighbours,
         around([-746.0, -745.13, -708.39, 0.0, 709.78, 710.0], neighbours, -800.0, 800.0)),
        ("cos", "x in [0, pi/2)", uniform(0.0, PIO2_BELOW)),
        ("cos", "kernel 2's products 1.570796325 x, x on a grid of (0, 1)", grid),
        ("cos", "within %d doubles of 0, pi/4, kernel 2's edge and pi/2" % neighbours, edges),
    ]


def vector_exact(x, function):
    """exp(x) or cos(x) at 256 bits, with the unit its error is measured in:
    the ulp of the exact value, and below the normal range the subnormal
    spacing 2^-1074; the unit is None where the value overflows."""
    with mp.workprec(256):
        exact = mpmath.exp(mpf(x)) if function == "exp" else mpmath.cos(mpf(x))
        if exact > DBL_MAX:
            return exact, None
        if exact < DBL_MIN:
            return exact, mpf(2) ** -1074
        exponent = int(mpmath.floor(mpmath.log(exact, 2)))
        if exact < mpf(2) ** exponent:
            exponent -= 1
        elif exact >= mpf(2) ** (exponent + 1):
            exponent += 1
        return exact, mpf(2) ** (exponent - 52)


def vector_error(got, exact, unit):
    if unit is None:
        return "overflow" if got > 1.7e308 else math.inf
    if not math.isfinite(got):
        return math.inf
    with mp.workprec(256):
        return float(abs(mpf(got) - exact) / unit)


def measure_vector_math(tool, rng, count, neighbours):
    """Runs the tool once on every band's arguments; a row per variant and band."""
    bands = vector_bands(rng, count, neighbours)
    rows = []
    for function, label, points in bands:
        text = function + " " + " ".join(x.hex() for x in points)
        out = subprocess.run([tool], input=text, capture_output=True, text=True, check=True).stdout
        exact = [vector_exact(x, function) for x in points]
        for line in out.splitlines():
            fields = line.split()
            variant, results = fields[0], [float.fromhex(v) for v in fields[2:]]
            row = Row("%s (%s)" % (function, variant), label)
            for x, got, (value, unit) in zip(points, results, exact):
                row.add(vector_error(got, value, unit), (x,))
            rows.append(row)
    # exp first, then the variants in the tool's order, each with its bands
    variants = list(dict.fromkeys(r.routine.split()[1] for r in rows))
    order = {label: k for k, (_, label, _) in enumerate(bands)}
    rows.sort(key=lambda r: (r.routine.split()[0] != "exp", variants.index(r.routine.split()[1]),
                             order[r.band]))
    return rows


# ---- The always-converging nested Gumbel solver ------------------------------------

API_STEP = 1e-12  # |w - w*| the header promises
API_RESIDUAL = 1e-14  # |P(W <= w | u, v) - target> where the distribution is flat
API_NESTINGS = [(1.5, 3), (2, 6), (1.1, 10), (5, 20)]
API_TARGET_BANDS = {
    "uniform": "targets in (0, 1)",
    "near 1": "1 - target in [1e-12, 1e-6]",
}


def load_api(path):
    lib = ctypes.CDLL(path)
    d, i64 = ctypes.c_double, ctypes.c_int64
    pd = ctypes.POINTER(ctypes.c_double)
    functions = {
        "tarpo_nested_gumbel_draws": ([i64, pd, pd, pd, d, d, pd, ctypes.POINTER(ctypes.c_int32),
                                       ctypes.c_void_p]),
        "tarpo_generator_values": [ctypes.c_int, i64, pd, d, d, pd, ctypes.c_void_p],
        "tarpo_kernel_values": [ctypes.c_int, i64, pd, pd, ctypes.c_void_p],
        "tarpo_cond_b6_prob_values": [i64, pd, pd, pd, d, d, pd, pd, ctypes.c_void_p],
    }
    api = {}
    for name, argtypes in functions.items():
        f = getattr(lib, name)
        f.argtypes, f.restype = argtypes, ctypes.c_int
        api[name] = f
    return api


class DrawRow(Row):
    def __init__(self, routine, band):
        super().__init__(routine, band)
        self.by_residual = 0  # draws off by more than API_STEP whose residual holds
        self.residual_peak = 0.0  # of those, in API_RESIDUAL
        self.broken = 0  # draws that meet neither rule
        self.evaluations = 0


def exact_root(u, v, w, target, outer, inner):
    """The root of the exact conditional distribution next to w, by the secant
    method from w and a neighbour, polished at 200 bits."""
    with mp.workprec(200):
        def equation(x):
            return mpmath.re(exact_cond_b6(u, v, x, outer, inner)[0]) - mpf(target)
        start = mpf(w)
        other = start * (1 - mpf(2) ** -40) if w > 0.5 else start * (1 + mpf(2) ** -40)
        root = mpmath.findroot(equation, (start, other), tol=mpf(2) ** -180, verify=False)
        if not 0 < root < 1 or abs(equation(root)) > mpf(2) ** -150:
            raise RuntimeError("findroot did not settle at %r, %r, %r" % (target, u, v))
        return root


def measure_nested_draws(api, rng, trials):
    rows = []
    draws = api["tarpo_nested_gumbel_draws"]
    for band in API_TARGET_BANDS:
        for outer, inner in API_NESTINGS:
            row = DrawRow("(%g, %g)" % (outer, inner), band)
            if band == "uniform":
                targets = [rng.uniform(0.0, 1.0) for _ in range(trials)]
            else:
                targets = [1 - log_uniform(rng, 1e-12, 1e-6) for _ in range(trials)]
            u = [rng.uniform(0.02, 0.98) for _ in range(trials)]
            v = [rng.uniform(0.02, 0.98) for _ in range(trials)]
            w = as_pointer([0.0] * trials)
            evaluations = (ctypes.c_int32 * trials)()
            status = draws(trials, as_pointer(targets), as_pointer(u), as_pointer(v), outer, inner,
                           w, evaluations, None)
            if status != 0:
                raise RuntimeError("tarpo_nested_gumbel_draws returned %d" % status)
            for i in range(trials):
                row.evaluations = max(row.evaluations, evaluations[i])
                if targets[i] == 0.0:
                    continue  # exactly 0 by its data rule
                root = exact_root(u[i], v[i], w[i], targets[i], outer, inner)
                error = float(abs(mpf(w[i]) - root) / mpf(API_STEP))
                row.add(error, (targets[i], u[i], v[i]))
                if error > 1:
                    with mp.workprec(200):
                        residual = float(abs(exact_cond_b6(u[i], v[i], w[i], outer, inner)[0]
                                             - mpf(targets[i])) / mpf(API_RESIDUAL))
                    if residual <= 1:
                        row.by_residual += 1
                        row.residual_peak = max(row.residual_peak, residual)
                    else:
                        row.broken += 1
            rows.append(row)
    return rows


# ---- The array value routines against the scalar ones ------------------------------


def bits(x):
    return struct.pack("<d", x)


SPECIAL_ARGUMENTS = [0.0, -0.0, 1.0, 0.5, 1e-300, 1 - 2.0 ** -53, -0.5, 1.5, 2.0, -3.0, math.inf,
                     -math.inf, math.nan]


class SameRow:
    def __init__(self, routine, scalar):
        self.routine, self.scalar = routine, scalar
        self.trials = self.identical = 0
        self.first_difference = None

    def add(self, a, b, inputs):
        self.trials += 1
        if bits(a) == bits(b):
            self.identical += 1
        elif self.first_difference is None:
            self.first_difference = inputs


def measure_array_values(lib, api, rng, trials):
    generator = SameRow("tarpo_generator_values", "the 14 generator functions")
    for code, (routine, family) in enumerate(GENERATOR_ROUTINES):
        scalar = lib[routine]
        two = family == "Gumbel"
        for delta, theta in FAMILIES[family][1]:
            t = list(SPECIAL_ARGUMENTS)
            for band in ("interior", "near 0", "deep 0", "near 1"):
                t += t_band(rng, band, trials)
            out = as_pointer([0.0] * len(t))
            if api["tarpo_generator_values"](code, len(t), as_pointer(t), delta, theta, out,
                                             None) != 0:
                raise RuntimeError("tarpo_generator_values failed")
            for i, x in enumerate(t):
                expected = scalar(x, delta) if two else scalar(x, delta, theta)
                generator.add(out[i], expected, (routine, x, delta, theta))
    kernel = SameRow("tarpo_kernel_values", "kernel1 to kernel7")
    for number in range(1, 8):
        scalar = lib["kernel%d" % number]
        x = list(SPECIAL_ARGUMENTS) + [rng.uniform(-2.0, 2.0) for _ in range(8 * trials)]
        x += [rng.uniform(-1500.0, 1500.0) for _ in range(trials)]
        out = as_pointer([0.0] * len(x))
        if api["tarpo_kernel_values"](number, len(x), as_pointer(x), out, None) != 0:
            raise RuntimeError("tarpo_kernel_values failed")
        for i, a in enumerate(x):
            kernel.add(out[i], scalar(a), ("kernel%d" % number, a))
    cond = SameRow("tarpo_cond_b6_prob_values", "CondB6Prob, both outputs")
    for outer, inner in NESTINGS + API_NESTINGS:
        points = [w_point(rng, band) for band in W_BANDS for _ in range(trials)]
        points += [(0.5, 0.5, s) for s in SPECIAL_ARGUMENTS] + [(s, 0.3, 0.7) for s in
                                                                SPECIAL_ARGUMENTS]
        u, v, w = ([p[k] for p in points] for k in range(3))
        prob, deriv = as_pointer([0.0] * len(points)), as_pointer([0.0] * len(points))
        if api["tarpo_cond_b6_prob_values"](len(points), as_pointer(u), as_pointer(v),
                                            as_pointer(w), outer, inner, prob, deriv, None) != 0:
            raise RuntimeError("tarpo_cond_b6_prob_values failed")
        for i in range(len(points)):
            p, d = ctypes.c_double(), ctypes.c_double()
            lib["CondB6Prob"](u[i], v[i], w[i], outer, inner, ctypes.byref(p), ctypes.byref(d))
            cond.add(prob[i], p.value, (u[i], v[i], w[i], outer, inner))
            cond.add(deriv[i], d.value, (u[i], v[i], w[i], outer, inner))
    return [generator, kernel, cond]


# ---- Output ---------------------------------------------------------------------------


def fmt(x):
    return "%.3g" % x


def worst_text(row):
    if row.worst is None:
        return ""
    return ", ".join(repr(a) for a in row.worst[1])


def excluded_text(row):
    parts = []
    if row.overflow:
        parts.append("%d overflow" % row.overflow)
    if row.underflow:
        parts.append("%d underflow" % row.underflow)
    return ", ".join(parts)


def write_table(path, generator_rows, kernel_rows, cond_rows, inversion_rows, draw_rows,
                nested_rows, vector_rows, same_rows, library, trials, vector_count):
    lines = []
    put = lines.append
    put("# Accuracy of the value routines")
    put("")
    put("Generated by `/usr/bin/python3 docs/accuracy/measure.py` (do not edit by hand) against "
        "`%s`." % os.path.relpath(library, ROOT) if library.startswith(ROOT) else
        "Generated by `/usr/bin/python3 docs/accuracy/measure.py` (do not edit by hand).")
    put("")
    put("Each routine is called through the library on doubles and compared with its "
        "mathematical value, the closed form evaluated by mpmath %s at 256 bits plus the bits "
        "that the argument's distance from 0 or 1 can cancel. Errors are in units in the last "
        "place (ulp) of the exact value; Bound is the routine's bound, the header's for the "
        "generator functions and CondB6Prob, checked for every routine by the table test "
        "tests/unit/archimedean/accuracy_test.cpp; RMS is over the trials that have a normal exact value. "
        "Trials whose exact value overflows the double range (above 1.8e308) or underflows "
        "below the normal range (2.2e-308) are counted apart: there the routine returns an "
        "infinity, a subnormal or 0, and no ulp bound is claimed. The inputs come from a fixed "
        "seed, %d per parameter set and band." % (mpmath.__version__, trials))
    put("")
    put("## Generator derivatives and the Gumbel Kendall function")
    put("")
    put("Parameters (delta, theta), over each family's copula range:")
    put("")
    for family, (domain, sets) in FAMILIES.items():
        put("- %s (%s): %s" % (family, domain, ", ".join(
            "(%g)" % d if family == "Gumbel" else "(%g, %g)" % (d, th) for d, th in sets)))
    put("")
    put("| Routine | Band | Trials | Peak ulp | RMS ulp | Bound | Excluded | "
        "Worst input (t, delta[, theta]) |")
    put("|---|---|---:|---:|---:|---:|---|---|")
    for row in generator_rows:
        put("| `%s` | %s | %d | %s | %s | %s | %s | %s |" % (
            row.routine, T_BANDS[row.band], row.trials, fmt(row.peak), fmt(row.rms),
            bound_text(row), excluded_text(row), worst_text(row)))
    put("")
    put("## Kernels")
    put("")
    put("`kernel2` is the cosine of the product 1.570796325 x that it forms in double "
        "(the factor is the double 0x1.921fb5444d2e5p+0), and is measured against the exact "
        "cosine of that product. The rows marked *exact product* measure it, for information "
        "only, against the cosine of the unrounded product of the two doubles: near x = 1 the "
        "cosine is about 1.8e-9 and its slope about 1.57, so the product's own rounding "
        "(up to 1.1e-16) moves it by up to 6e-8 of its value. That is the conditioning of "
        "cos(1.570796325 x) on its argument, shared with the sweep of kreg, not an error of "
        "the cosine. The vector exponential and cosine of kreg's sweep have their own section "
        "below.")
    put("")
    put("| Routine | Band | Trials | Peak ulp | RMS ulp | Bound | Excluded | Worst input (x) |")
    put("|---|---|---:|---:|---:|---:|---|---|")
    for row in kernel_rows:
        put("| `%s` | %s | %d | %s | %s | %s | %s | %s |" % (
            row.routine, row.band, row.trials, fmt(row.peak), fmt(row.rms), bound_text(row),
            excluded_text(row), worst_text(row)))
    put("")
    put("## CondB6Prob")
    put("")
    put("(outer, inner): %s. Bands: u, v, w in [0.02, 0.98] unless the band says otherwise." %
        ", ".join("(%g, %g)" % p for p in NESTINGS))
    put("")
    put("| Output | Band | Trials | Peak ulp | RMS ulp | Bound | Excluded | "
        "Worst input (u, v, w, outer, inner) |")
    put("|---|---|---:|---:|---:|---:|---|---|")
    for row in cond_rows:
        put("| `%s` | %s | %d | %s | %s | %s | %s | %s |" % (
            row.routine.split()[1], W_BANDS[row.band], row.trials, fmt(row.peak), fmt(row.rms),
            bound_text(row), excluded_text(row), worst_text(row)))
    put("")
    put("## Solvers")
    put("")
    put("Roots against mpmath `findroot` on the closed form at 200 bits, for the same double "
        "target, in units of the step tolerance (stepTol 1e-12, residualTol 1e-300, so that "
        "every target stops on its step; maxIter 200). inverseDerivPhiBB's targets are phi'(t0) "
        "(or K(t0)) rounded to a double, solved in one call per parameter set, so each target "
        "starts from the root before it (targets beyond the double range are left out); "
        "getRandomW_B6's are uniform probabilities with u, v in "
        "[0.02, 0.98]. Codes: how many targets ended with each outcome code; targets that "
        "ended on the step limit (code 0) or on a NaN are not compared (Unsolved): there the "
        "iteration, not the evaluation, decides, as far from the root as the safeguard left "
        "it.")
    put("")
    put("| Solver | Targets | Trials | Peak (stepTol) | RMS (stepTol) | Codes | Unsolved | "
        "Worst input |")
    put("|---|---|---:|---:|---:|---|---:|---|")
    for row in inversion_rows + draw_rows:
        codes = ", ".join("%d: %d" % kv for kv in sorted(row.codes.items()))
        put("| %s | %s | %d | %s | %s | %s | %d | %s |" % (
            row.routine, row.band, row.trials + row.unsolved, fmt(row.peak), fmt(row.rms), codes,
            row.unsolved, worst_text(row)))
    put("")
    put("### The workload API's nested Gumbel draws")
    put("")
    put("`tarpo_nested_gumbel_draws` (include/tarpo_api.h), one call of %d draws per nesting and "
        "band, u and v uniform in [0.02, 0.98], against the root w* of the exact conditional "
        "distribution (mpmath `findroot` at 200 bits from the drawn w), so that the error "
        "includes the evaluation's own rounding. Its header promises "
        "|w - w*| <= 1e-12, or, where the distribution is so flat at the root that rounding in "
        "its evaluation moves the root by more (targets within about 1e-8 of 1), "
        "|P(W <= w | u, v) - target| <= 1e-14. The error is in units of 1e-12; *By residual* "
        "counts the draws beyond it that meet the second rule, with their peak residual in "
        "units of 1e-14 (measured on the exact distribution); *Broken* those that meet "
        "neither. Evaluations: the most any draw took (at most 200)." %
        (nested_rows[0].trials if nested_rows else 0))
    put("")
    put("| (outer, inner) | Targets | Trials | Peak (1e-12) | RMS (1e-12) | By residual | "
        "Peak residual (1e-14) | Broken | Evaluations | Worst input (target, u, v) |")
    put("|---|---|---:|---:|---:|---:|---:|---:|---:|---|")
    for row in nested_rows:
        put("| %s | %s | %d | %s | %s | %d | %s | %d | %d | %s |" % (
            row.routine, API_TARGET_BANDS[row.band], row.trials, fmt(row.peak), fmt(row.rms),
            row.by_residual, fmt(row.residual_peak), row.broken, row.evaluations,
            worst_text(row)))
    put("")
    put("## Vector exponential and cosine of the kreg sweep")
    put("")
    put("The exponential and the quarter-circle cosine of src/simd, for every instruction set "
        "this processor runs and each multiply-add policy (plain: separate multiply and add; "
        "fused: fused multiply-adds), through the tool docs/accuracy/vector_math_dump, against "
        "mpmath at 256 bits. The bands are those of tests/unit/simd/vector_math_test.cpp, "
        "which checks the same bound on 2^20 arguments per band against long double; here "
        "%d arguments per uniform band. Below the normal range (exp of x below -708.4) the "
        "unit is the spacing of subnormal doubles, 2^-1074, so a subnormal result is measured "
        "in its own last place; exp of x beyond log(DBL_MAX) = 709.78 is excluded as overflow "
        "when the result is infinite." % vector_count)
    put("")
    put("| Function (variant) | Band | Trials | Peak ulp | RMS ulp | Bound | Excluded | "
        "Worst input (x) |")
    put("|---|---|---:|---:|---:|---:|---|---|")
    for row in vector_rows:
        put("| `%s` | %s | %d | %s | %s | %d | %s | %s |" % (
            row.routine, row.band, row.trials, fmt(row.peak), fmt(row.rms), VECTOR_BOUND,
            excluded_text(row), worst_text(row)))
    put("")
    put("## Array value routines of the workload API")
    put("")
    put("Each array routine of include/tarpo_api.h against its scalar value routine, bit for "
        "bit (NaN payloads included), on the arguments of the bands above, the special values "
        "(0, -0, 1, 1 - 2^-53, 1e-300, values outside (0, 1), infinities, NaN) and, for the "
        "kernels, x in [-2, 2] and [-1500, 1500]; generator functions over every family's "
        "parameter sets, CondB6Prob over the nestings of both sections above. The header "
        "promises every value bit-identical.")
    put("")
    put("| Routine | Against | Trials | Bit-identical | First difference |")
    put("|---|---|---:|---:|---|")
    for row in same_rows:
        put("| `%s` | %s | %d | %d | %s |" % (
            row.routine, row.scalar, row.trials, row.identical,
            ", ".join(repr(a) for a in row.first_difference) if row.first_difference else ""))
    put("")
    with open(path, "w") as out:
        out.write("\n".join(lines))


def hex_pair(exact):
    hi = float(exact)
    lo = float(exact - mpf(hi))
    return hi.hex(), lo.hex()


def write_reference(path, reference):
    """The reference points as hexadecimal doubles: each exact value as the
    unevaluated sum hi + lo, so that a test measures errors below half an ulp."""
    lines = ["// Generated by docs/accuracy/measure.py --reference: exact values (hi + lo) of",
             "// the value routines at inputs from its bands.  Do not edit by hand."]
    for kind, routine, band, inputs, exacts in reference:
        values = ", ".join(float(a).hex() for a in inputs)
        pairs = ", ".join("%s, %s" % hex_pair(e) for e in exacts)
        if kind == "generator":
            lines.append('GENERATOR(%s, "%s", %s, %s)' % (routine, band, values, pairs))
        elif kind == "kernel":
            lines.append('KERNEL(%s, "%s", %s, %s)' % (routine, band, values, pairs))
        else:
            lines.append('COND_B6("%s", %s, %s)' % (band, values, pairs))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--library", default=os.environ.get(
        "TARPO_LIBRARY", os.path.join(ROOT, "build", "libTarpo.so")))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "accuracy.md"))
    parser.add_argument("--reference", help="also write the reference points of the table test")
    parser.add_argument("--trials", type=int, default=40, help="per parameter set and band")
    parser.add_argument("--vector-math-dump", help="the tool of vector_math_dump.cpp (default: "
                        "TARPO_VECTOR_MATH_DUMP, else docs/accuracy/vector_math_dump beside "
                        "the library)")
    args = parser.parse_args()
    tool = args.vector_math_dump or os.environ.get("TARPO_VECTOR_MATH_DUMP") or os.path.join(
        os.path.dirname(os.path.abspath(args.library)), "docs", "accuracy", "vector_math_dump")
    if not os.access(tool, os.X_OK):
        sys.exit("no %s: build the target vector_math_dump (a tree with the tests)" % tool)
    lib = load_library(args.library)
    api = load_api(args.library)
    reference = [] if args.reference else None
    rng = random.Random(20261221)
    generator_rows = measure_generators(lib, rng, args.trials, reference)
    kernel_rows = measure_kernels(lib, rng, 8 * args.trials, reference)
    cond_rows = measure_cond_b6(lib, rng, args.trials, reference)
    inversion_rows = measure_inversion(lib, rng, max(4, args.trials // 4))
    draw_rows = measure_draws(lib, rng, max(8, args.trials // 2))
    # Seeds of their own, so that the rows above do not move with these.
    nested_rows = measure_nested_draws(api, random.Random(20261222), 5 * args.trials)
    vector_count = 100 * args.trials
    vector_rows = measure_vector_math(tool, random.Random(20261223), vector_count,
                                      5 * args.trials)
    same_rows = measure_array_values(lib, api, random.Random(20261224), args.trials)
    write_table(args.out, generator_rows, kernel_rows, cond_rows, inversion_rows, draw_rows,
                nested_rows, vector_rows, same_rows, os.path.abspath(args.library), args.trials,
                vector_count)
    if args.reference:
        write_reference(args.reference, reference)
    bounded = [r for r in generator_rows + kernel_rows + cond_rows if r.routine in BOUNDS]
    broken = [r for r in bounded if r.peak > BOUNDS[r.routine]]
    for r in broken:
        print("%s, %s: %.3g ulp above the bound %g at %s" % (
            r.routine, r.band, r.peak, BOUNDS[r.routine], worst_text(r)), file=sys.stderr)
    for r in vector_rows:
        if r.peak > VECTOR_BOUND:
            broken.append(r)
            print("%s, %s: %.3g ulp above the bound %d at %s" % (
                r.routine, r.band, r.peak, VECTOR_BOUND, worst_text(r)), file=sys.stderr)
    for r in nested_rows:
        if r.broken:
            broken.append(r)
            print("tarpo_nested_gumbel_draws, %s, %s: %d draws beyond both of its rules" % (
                r.routine, r.band, r.broken), file=sys.stderr)
    for r in same_rows:
        if r.identical != r.trials:
            broken.append(r)
            print("%s: %d of %d values differ from the scalar routine, first at %r" % (
                r.routine, r.trials - r.identical, r.trials, r.first_difference),
                file=sys.stderr)
    worst = max(bounded, key=lambda r: r.peak / max(BOUNDS[r.routine], 0.5))
    print("wrote %s; largest error %.3g ulp (%s, %s)" % (args.out, worst.peak, worst.routine,
                                                        worst.band))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
