"""A kernel regression fit larger than one machine's memory, on dask.distributed.

The design points are generated on the workers, block by block, and never
exist in one process: at the default 4e8 points in 3 coordinates the design
matrix alone is 9.6 GB (12.8 GB with the responses).  The bandwidths are
chosen by leave-one-out cross-validation on a subsample, then the fit runs
at a grid of evaluation points, with dask's own progress bar.

    # one machine, a LocalCluster of worker processes:
    TARPO_LIBRARY=build/libTarpo.so PYTHONPATH=python python3 examples/dask_regression.py
    # a real cluster (tarpo installed on every machine):
    python3 examples/dask_regression.py --scheduler tcp://scheduler-host:8786
    # a quick run:
    python3 examples/dask_regression.py --points 200000 --grid 50
"""

import argparse
import os
import sys
import time
from pathlib import Path

PYTHON_DIR = Path(__file__).resolve().parent.parent / "python"
if (PYTHON_DIR / "tarpo").is_dir():  # run from a checkout: workers import it too
    sys.path.insert(0, str(PYTHON_DIR))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, (str(PYTHON_DIR),
                                                             os.environ.get("PYTHONPATH"))))

import dask.array as da  # noqa: E402
import distributed  # noqa: E402
import numpy as np  # noqa: E402

import tarpo.dask as td  # noqa: E402


def truth(x):
    return np.sin(2 * x[:, 0]) + x[:, 1] * x[:, 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scheduler", help="address of a running dask scheduler")
    parser.add_argument("--workers", type=int, default=min(8, os.cpu_count() or 1),
                        help="worker processes of the LocalCluster (without --scheduler)")
    parser.add_argument("--points", type=int, default=400_000_000, help="design points")
    parser.add_argument("--block", type=int, default=5_000_000, help="design points per block")
    parser.add_argument("--grid", type=int, default=200, help="evaluation points")
    parser.add_argument("--subsample", type=int, default=1000,
                        help="design points for the bandwidth selection")
    options = parser.parse_args()

    if options.scheduler:
        client = distributed.Client(options.scheduler)
    else:
        cluster = distributed.LocalCluster(n_workers=options.workers, threads_per_worker=1,
                                           processes=True, dashboard_address=None)
        client = distributed.Client(cluster)
    print(client)

    # Lazy: each block of 5e6 points (160 MB with its responses) is drawn on
    # the worker that needs it; the random state of every block is fixed.
    state = da.random.RandomState(2024)
    block = min(options.block, options.points)
    x = state.uniform(-2, 2, size=(options.points, 3), chunks=(block, 3))
    noise = state.normal(scale=0.3, size=options.points, chunks=block)
    y = x.map_blocks(truth, drop_axis=1, dtype=float) + noise

    start = time.perf_counter()
    m = min(options.subsample, options.points)
    selection = td.select_bandwidth(x[:m], y[:m], "gaussian", chunks=max(1, m // 4))
    print(f"bandwidths {np.round(selection.bandwidth, 4)} (CV {selection.score:.5f}, "
          f"{selection.evaluations} evaluations on {m} points) in "
          f"{time.perf_counter() - start:.1f} s")

    grid = np.column_stack([np.linspace(-1.5, 1.5, options.grid), np.full(options.grid, 0.5),
                            np.full(options.grid, 1.0)])
    fit = td.kernel_regression(x, y, grid, "gaussian", bandwidth=selection.bandwidth,
                               new_chunks=max(1, options.grid // 4))
    start = time.perf_counter()
    future = client.compute(fit)
    distributed.progress(future)
    estimates = future.result()
    print(f"\nfit at {options.grid} points from {options.points:.3g} design points in "
          f"{time.perf_counter() - start:.1f} s")
    error = np.abs(estimates - truth(grid))
    print(f"largest distance from the true curve: {np.nanmax(error):.4f}")
    for point, estimate in list(zip(grid, estimates))[::max(1, options.grid // 5)]:
        print(f"  m({point[0]:+.2f}, 0.5, 1.0) = {estimate:+.4f}   (true "
              f"{truth(point[None])[0]:+.4f})")
    client.close()


if __name__ == "__main__":
    main()
