"""A chunked NumPy Nadaraya-Watson on the benchmark's problem size, as the peer
baseline of kreg: nDesign = nEval = 10^4 in 3 coordinates, pairs per second.

Two forms, both over blocks of evaluation points of about 2^16 distances, so
that a block stays in cache, into buffers made once: squared distances by
coordinate differences with in-place ufuncs (the library's arithmetic, and
the faster of the two here), and by the Gram expansion |e|^2 + |x|^2 - 2 e.x
through `@` (less exact; only as fast as the BLAS NumPy is linked with).  Run
with /usr/bin/python3 and one BLAS thread for a one-core figure.
"""
import time

import numpy as np

N, DIMS = 10_000, 3
ROWS = max(1, (1 << 16) // N)


def weights(d2, kernel, bandwidth, out):
    np.divide(d2, bandwidth, out=d2)
    if kernel == 7:
        np.multiply(d2, -0.5, out=d2)
        np.exp(d2, out=d2)
    else:  # kernel 4: 1 - q inside the unit ball, 0 outside
        np.subtract(1.0, d2, out=d2)
        np.maximum(d2, 0.0, out=d2)
    return d2


def estimate(w, responses, scratch):
    np.multiply(w, responses, out=scratch)
    return np.add.reduce(scratch, axis=1) / np.add.reduce(w, axis=1)


def by_differences(design, eval_points, responses, kernel, bandwidth):
    coordinates = np.ascontiguousarray(design.T)
    squared_all, scratch_all = np.empty((ROWS, len(design))), np.empty((ROWS, len(design)))
    out = np.empty(len(eval_points))
    for s in range(0, len(eval_points), ROWS):
        e = eval_points[s:s + ROWS]
        d2, scratch = squared_all[:len(e)], scratch_all[:len(e)]
        np.subtract(e[:, 0, None], coordinates[0], out=d2)
        np.multiply(d2, d2, out=d2)
        for k in range(1, design.shape[1]):
            np.subtract(e[:, k, None], coordinates[k], out=scratch)
            np.multiply(scratch, scratch, out=scratch)
            np.add(d2, scratch, out=d2)
        out[s:s + len(e)] = estimate(weights(d2, kernel, bandwidth, d2), responses, scratch)
    return out


def by_gram(design, eval_points, responses, kernel, bandwidth):
    design_t = np.ascontiguousarray(design.T)
    design_norms = (design * design).sum(axis=1)
    squared_all, scratch_all = np.empty((ROWS, len(design))), np.empty((ROWS, len(design)))
    out = np.empty(len(eval_points))
    for s in range(0, len(eval_points), ROWS):
        e = eval_points[s:s + ROWS]
        d2, scratch = squared_all[:len(e)], scratch_all[:len(e)]
        np.matmul(e, design_t, out=d2)
        np.multiply(d2, -2.0, out=d2)
        np.add(d2, design_norms, out=d2)
        np.add(d2, (e * e).sum(axis=1)[:, None], out=d2)
        np.maximum(d2, 0.0, out=d2)  # rounding can make a distance negative
        out[s:s + len(e)] = estimate(weights(d2, kernel, bandwidth, d2), responses, scratch)
    return out


def main():
    rng = np.random.default_rng(42)
    design, eval_points = rng.random((N, DIMS)), rng.random((N, DIMS))
    responses = rng.random(N)
    for kernel, bandwidth in ((7, 0.05), (4, 0.5)):
        reference = by_differences(design, eval_points, responses, kernel, bandwidth)
        for method in (by_differences, by_gram):
            answer = method(design, eval_points, responses, kernel, bandwidth)
            assert np.allclose(answer, reference, rtol=1e-6, atol=1e-9), method.__name__
            best = min(timed(method, design, eval_points, responses, kernel, bandwidth)
                       for _ in range(3))
            print(f"numpy {method.__name__:15s} kernel {kernel}: {N * N / best:.3g} pairs/s")


def timed(method, *args):
    start = time.perf_counter()
    method(*args)
    return time.perf_counter() - start


if __name__ == "__main__":
    main()
