#!/usr/bin/python3
"""Kernel regression at scale beside statsmodels' KernelReg (local constant,
Gaussian), on the same data in the same process.

    /usr/bin/python3 bench/kernel_regression_peers.py          # n up to 10^4
    /usr/bin/python3 bench/kernel_regression_peers.py --full   # and 10^5
    /usr/bin/python3 bench/kernel_regression_peers.py --smoke  # smallest case

--core K runs the one-thread timings and statsmodels on core K alone (the
all-core runs keep every core).  Tarpo's times are medians of 5 runs (3 from
n = 5000, 1 at 10^5) taken on both sides of statsmodels' single run.

Bandwidth selection: statsmodels KernelReg(bw="cv_ls") against
tarpo_kernel_regression_bandwidths on one thread and on every core, at
d = 2; the answers are compared first (bandwidths within 1%, Tarpo's score
not above statsmodels' by more than 1e-9 relative) and the ratio
statsmodels time / Tarpo time is reported.  statsmodels grows as n^2 with a
large constant, so it is timed up to n = 2000 only.  Estimation: n = m = 10^5
points in 3 coordinates, Gaussian, on 1 thread and on every core.  With
--plot FILE the bandwidth-selection times against n go to a log-log plot.
"""

import os

for _variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_variable] = "1"

import argparse  # noqa: E402
import contextlib  # noqa: E402
import ctypes  # noqa: E402
import time  # noqa: E402
from pathlib import Path  # noqa: E402

import numpy as np  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
GAUSSIAN, ROW_MAJOR = 7, 0


class RunOptions(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_int64), ("threads", ctypes.c_int64),
                ("progress", ctypes.c_void_p), ("progress_context", ctypes.c_void_p)]


def load(path):
    lib = ctypes.CDLL(str(path))
    P, I64 = ctypes.c_void_p, ctypes.c_int64
    lib.tarpo_kernel_regression.argtypes = [ctypes.c_int, ctypes.c_int, I64, I64, P, P, I64, P,
                                            P, P, ctypes.POINTER(RunOptions)]
    lib.tarpo_kernel_regression_bandwidths.argtypes = [ctypes.c_int, ctypes.c_int, I64, I64, P,
                                                       P, P, P, P, ctypes.POINTER(RunOptions)]
    lib.tarpo_kernel_regression_cv.argtypes = [ctypes.c_int, ctypes.c_int, I64, I64, P, P, P, P,
                                               ctypes.POINTER(RunOptions)]
    return lib


def options(threads):
    return RunOptions(ctypes.sizeof(RunOptions), threads, None, None)


def data(n, d, seed=14):
    random = np.random.default_rng(seed)
    x = random.normal(size=(n, d))
    y = np.sin(2 * x[:, 0]) + x[:, -1] ** 2 / 2 + random.normal(0, 0.3, n)
    return np.ascontiguousarray(x), y


def tarpo_bandwidths(lib, x, y, threads):
    h, score, evaluations = np.zeros(x.shape[1]), ctypes.c_double(), ctypes.c_int64()
    start = time.perf_counter()
    status = lib.tarpo_kernel_regression_bandwidths(
        GAUSSIAN, ROW_MAJOR, x.shape[0], x.shape[1], x.ctypes.data, y.ctypes.data, h.ctypes.data,
        ctypes.byref(score), ctypes.byref(evaluations), ctypes.byref(options(threads)))
    elapsed = time.perf_counter() - start
    assert status == 0
    return elapsed, h, score.value, evaluations.value


def tarpo_cv(lib, x, y, h):
    h, score = np.ascontiguousarray(h, dtype=np.float64), ctypes.c_double()
    assert lib.tarpo_kernel_regression_cv(GAUSSIAN, ROW_MAJOR, x.shape[0], x.shape[1],
                                          x.ctypes.data, y.ctypes.data, h.ctypes.data,
                                          ctypes.byref(score), ctypes.byref(options(0))) == 0
    return score.value


def statsmodels_bandwidths(x, y):
    from statsmodels.nonparametric.kernel_regression import KernelReg
    start = time.perf_counter()
    model = KernelReg(y, x, var_type="c" * x.shape[1], reg_type="lc", bw="cv_ls")
    return time.perf_counter() - start, np.abs(model.bw)


def estimation(lib, n, d, threads):
    x, y = data(n, d)
    out = np.zeros(n)
    h = np.full(d, 0.3)
    start = time.perf_counter()
    status = lib.tarpo_kernel_regression(GAUSSIAN, ROW_MAJOR, n, d, x.ctypes.data, y.ctypes.data,
                                         n, x.ctypes.data, h.ctypes.data, out.ctypes.data,
                                         ctypes.byref(options(threads)))
    assert status == 0
    return time.perf_counter() - start


@contextlib.contextmanager
def pinned(core):
    """The process on one core while the block runs (no change for None)."""
    if core is None:
        yield
        return
    every = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {core})
    try:
        yield
    finally:
        os.sched_setaffinity(0, every)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", default=os.environ.get("TARPO_LIBRARY",
                                                            ROOT / "build" / "libTarpo.so"))
    parser.add_argument("--full", action="store_true")
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--plot")
    parser.add_argument("--core", type=int,
                        help="run the one-thread timings and statsmodels on this core alone")
    args = parser.parse_args()
    lib = load(args.library)
    cores = len(os.sched_getaffinity(0))

    sizes = [200] if args.smoke else [200, 500, 1000, 2000, 5000, 10000]
    if args.full:
        sizes.append(100000)
    rows = []
    print(f"Bandwidth selection, Gaussian, d = 2 ({cores} cores)")
    print("| n | statsmodels cv_ls (s) | Tarpo 1 thread (s) | Tarpo all cores (s) | "
          "ratio (1 thread) | CV evaluations |")
    print("|---|---|---|---|---|---|")
    for n in sizes:
        x, y = data(n, 2)
        # Medians of Tarpo runs taken on both sides of the peer's run.
        repeats = 5 if n <= 2000 else 3 if n <= 10000 else 1
        ones, everys = [], []

        def run_tarpo(times):
            nonlocal h, score, evaluations, h_all, evaluations_all
            for _ in range(times):
                if n <= 10000:
                    with pinned(args.core):
                        t, h, score, evaluations = tarpo_bandwidths(lib, x, y, 1)
                    ones.append(t)
                t, h_all, _, evaluations_all = tarpo_bandwidths(lib, x, y, 0)
                everys.append(t)

        h = score = evaluations = h_all = evaluations_all = None
        run_tarpo((repeats + 1) // 2)
        peer = float("nan")
        if n <= 2000:
            with pinned(args.core):
                peer, peer_h = statsmodels_bandwidths(x, y)
        run_tarpo(repeats // 2)
        one = float(np.median(ones)) if ones else float("nan")
        every = float(np.median(everys))
        if h is not None:
            assert np.array_equal(h, h_all)
        if n <= 2000:
            assert np.allclose(h, peer_h, rtol=1e-2), (n, h, peer_h)
            # The same minimum, and Tarpo's score not above statsmodels'.
            assert score <= tarpo_cv(lib, x, y, peer_h) * (1 + 1e-9), (n, score)
        rows.append((n, peer, one, every))
        print(f"| {n} | {peer:.3g} | {one:.3g} | {every:.3g} | {peer / one:.0f} | "
              f"{evaluations_all} |")

    if not args.smoke:
        print(f"\nEstimation, Gaussian, n = m = 10^5, d = 3")
        with pinned(args.core):
            one = estimation(lib, 100000, 3, 1)
        every = estimation(lib, 100000, 3, cores)
        print(f"1 thread {one:.2f} s, {cores} threads {every:.2f} s, speed-up {one / every:.1f}")

    if args.plot:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        n = np.array([r[0] for r in rows])
        figure, axes = plt.subplots(figsize=(6, 4))
        for column, label in ((1, "statsmodels KernelReg cv_ls"), (2, "Tarpo, 1 thread"),
                              (3, f"Tarpo, {cores} threads")):
            t = np.array([r[column] for r in rows])
            keep = ~np.isnan(t)
            axes.loglog(n[keep], t[keep], "o-", label=label)
        axes.set_xlabel("n (d = 2)")
        axes.set_ylabel("bandwidth selection time (s)")
        axes.legend()
        axes.grid(True, which="both", alpha=0.3)
        figure.tight_layout()
        figure.savefig(args.plot, dpi=120)


if __name__ == "__main__":
    main()
