"""A chunked NumPy Nadaraya-Watson on the benchmark's problem size, as the peer
baseline of kreg: nDesign = nEval = 10^4 in 3 coordinates, pairs per second.

Two forms: squared distances by coordinate differences (the library's
arithmetic) and by the Gram expansion |e|^2 + |x|^2 - 2 e.x through BLAS (faster,
less exact).  Run with /usr/bin/python3 and one BLAS thread for a one-core figure.
"""
import time

import numpy as np

N, DIMS, CHUNK = 10_000, 3, 512


def weights(d2, kernel, bandwidth):
    d2 /= bandwidth
    if kernel == 7:
        d2 *= -0.5
        return np.exp(d2, out=d2)
    w = np.subtract(1.0, d2, out=d2)
    return np.maximum(w, 0.0, out=w)


def by_differences(design, eval_points, responses, kernel, bandwidth):
    out = np.empty(len(eval_points))
    for s in range(0, len(eval_points), CHUNK):
        e = eval_points[s:s + CHUNK]
        d2 = np.zeros((len(e), len(design)))
        for k in range(design.shape[1]):
            diff = e[:, k, None] - design[None, :, k]
            diff *= diff
            d2 += diff
        w = weights(d2, kernel, bandwidth)
        out[s:s + CHUNK] = (w @ responses) / w.sum(axis=1)
    return out


def by_gram(design, eval_points, responses, kernel, bandwidth):
    out = np.empty(len(eval_points))
    design_norms = (design * design).sum(axis=1)
    for s in range(0, len(eval_points), CHUNK):
        e = eval_points[s:s + CHUNK]
        d2 = e @ design.T
        d2 *= -2.0
        d2 += design_norms[None, :]
        d2 += (e * e).sum(axis=1)[:, None]
        w = weights(d2, kernel, bandwidth)
        out[s:s + CHUNK] = (w @ responses) / w.sum(axis=1)
    return out


def main():
    rng = np.random.default_rng(42)
    design, eval_points = rng.random((N, DIMS)), rng.random((N, DIMS))
    responses = rng.random(N)
    for kernel, bandwidth in ((7, 0.05), (4, 0.5)):
        for method in (by_differences, by_gram):
            best = min(timed(method, design, eval_points, responses, kernel, bandwidth)
                       for _ in range(3))
            print(f"numpy {method.__name__:15s} kernel {kernel}: {N * N / best:.3g} pairs/s")


def timed(method, *args):
    start = time.perf_counter()
    method(*args)
    return time.perf_counter() - start


if __name__ == "__main__":
    main()
