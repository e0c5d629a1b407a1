"""tarpo.dask on a LocalCluster: 4 single-threaded worker processes against 1.

Reports wall times and ratios, asserts none.  Every figure is the median of
--repeats timed runs, the runs of the cluster interleaved with the same work
done in this process, and every cluster computation is timed after a warm-up
computation of the same graph: that imports tarpo and loads the library in
each worker and lets the scheduler learn how long the tasks take (the warm-ups
are timed too and reported apart: what a first computation costs).  Inputs are
persisted on the workers before timing, but a design block still moves from
the worker holding it to the others in every timed run, and every timed run
computes afresh (the scheduler has let go of the results of the run before).
A cluster run is timed from building the graph to holding the result in this
process.

  * Kernel regression (Gaussian, 3 coordinates) at n = m = 4e4 by default,
    as 16 evaluation blocks x 4 design blocks, on 1 and on 4 workers, beside
    the one-machine call on one thread in this process.
  * Scheduling overhead: 16 tasks of about a second each (one design block,
    16 evaluation blocks) on 4 workers.  The wall time is set against
      - the same 16 one-machine calls run one after the other in this process,
        divided by 4: all that a user pays for going through the cluster;
      - the same 16 calls on a pool of 4 threads in this process: the same
        parallel work on 4 busy cores without dask, so what remains is what
        the scheduler, the worker processes and the transfers add;
      - the compute time the workers measured for the tasks (dask's task
        stream), divided by 4: what the scheduling adds to the tasks
        themselves, which run slower in a worker than alone here when 4
        cores are busy at once.
    What the wall time adds to each worker's compute time is split into the
    wait before its first task starts, the gaps between its tasks and the wait
    after its last task for the other workers and the result (the tail).

With --cores A,B,C,D,E this process (the client, the scheduler and the
in-process runs) is pinned to core A, and the k-th worker and the k-th thread
of the pool to the k-th of the other cores; without it nothing is pinned.

    TARPO_LIBRARY=build/libTarpo.so python3 bench/dask_benchmark.py --cores 3,4,5,6,7
"""

import argparse
import ctypes
import os
import statistics
import sys
import time
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

PYTHON_DIR = Path(__file__).resolve().parent.parent / "python"
sys.path.insert(0, str(PYTHON_DIR))
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, (str(PYTHON_DIR),
                                                         os.environ.get("PYTHONPATH"))))

import distributed  # noqa: E402
from dask.utils import key_split  # noqa: E402

import tarpo  # noqa: E402
import tarpo.dask as td  # noqa: E402

TASKS = 16


def one_machine(x, y, points, h):
    """tarpo_kernel_regression on one thread, through ctypes."""
    from tarpo._library import RunOptions
    doubles = np.ctypeslib.ndpointer(np.float64, flags="C_CONTIGUOUS")
    function = ctypes.CDLL(tarpo.library_path()).tarpo_kernel_regression
    function.argtypes = (ctypes.c_int, ctypes.c_int, ctypes.c_int64, ctypes.c_int64, doubles,
                         doubles, ctypes.c_int64, doubles, doubles, doubles,
                         ctypes.POINTER(RunOptions))
    out = np.empty(points.shape[0])
    options = RunOptions(ctypes.sizeof(RunOptions), 1)
    assert function(7, 0, x.shape[0], x.shape[1], x, y, points.shape[0], points,
                    np.asarray(h, dtype=float), out, ctypes.byref(options)) == 0
    return out


def seconds(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def _pin_this_process(core):
    # Every thread of the worker: the one running tasks and the event loop's.
    for thread in os.listdir("/proc/self/task"):
        os.sched_setaffinity(int(thread), {core})


def start_cluster(workers, cores):
    cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                       processes=True, dashboard_address=None)
    client = distributed.Client(cluster, set_as_default=False)
    if cores:
        for address, core in zip(sorted(client.scheduler_info()["workers"]), cores):
            client.run(_pin_this_process, core, workers=[address])
    return cluster, client


def persisted(client, x, y, points, design_rows, point_rows):
    arrays = client.persist([td._array(x, "x", design_rows, 2), td._array(y, "y", design_rows, 1),
                             td._array(points, "x_new", point_rows, 2)])
    with client.as_current():
        distributed.wait(arrays)
    return arrays


def _results_held(dask_scheduler):
    return any(key_split(key) in ("finalize", "kernel_regression") for key in dask_scheduler.tasks)


def fit_on(client, arrays, h):
    """One fit, from building the graph to the estimates here: (start, end,
    estimates), the times in seconds since the epoch as the task stream's.
    Identical graphs have identical keys: first wait, untimed, until the
    scheduler has let go of the last run's result, which it would hand back
    instead of computing it again."""
    deadline = time.monotonic() + 30
    while client.run_on_scheduler(_results_held) and time.monotonic() < deadline:
        time.sleep(0.01)
    start = time.time()
    estimates = client.compute(td.kernel_regression(*arrays, bandwidth=h)).result()
    return start, time.time(), estimates


def timed_fit(client, arrays, h):
    start, end, estimates = fit_on(client, arrays, h)
    return end - start, estimates


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=40000, help="design and evaluation points")
    parser.add_argument("--task-points", type=int, default=0,
                        help="evaluation points per one-second task (default: measured)")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--cores", help="A,B,C,D,E: this process on A, the workers on the rest")
    options = parser.parse_args()
    cores = [int(core) for core in options.cores.split(",")] if options.cores else []
    if cores and len(cores) != 5:
        parser.error("--cores takes 5 cores: one for this process and one per worker")
    if cores:
        os.sched_setaffinity(0, {cores[0]})
    print(f"load average at the start {', '.join(f'{v:.1f}' for v in os.getloadavg())}; "
          + (f"this process on core {cores[0]}, workers on {cores[1:]}" if cores
             else "nothing pinned"))

    rng = np.random.default_rng(1)
    n = options.n
    x = rng.normal(size=(n, 3))
    y = np.sin(x[:, 0]) + x[:, 1] * x[:, 2] + 0.1 * rng.normal(size=n)
    points = rng.normal(size=(n, 3))
    h = [0.3, 0.4, 0.5]
    expected = one_machine(x, y, points, h)

    one, one_client = start_cluster(1, cores[1:2])
    four, four_client = start_cluster(4, cores[1:])
    try:
        on_one = persisted(one_client, x, y, points, n // 4, n // 16)
        on_four = persisted(four_client, x, y, points, n // 4, n // 16)
        runs, cold = defaultdict(list), {}
        for workers, client, arrays in ((1, one_client, on_one), (4, four_client, on_four)):
            cold[workers], result = timed_fit(client, arrays, h)  # the warm-up
            np.testing.assert_array_equal(result, expected)
        for _ in range(options.repeats):
            runs["serial"].append(seconds(lambda: one_machine(x, y, points, h))[0])
            for workers, client, arrays in ((1, one_client, on_one), (4, four_client, on_four)):
                wall, result = timed_fit(client, arrays, h)
                np.testing.assert_array_equal(result, expected)
                runs[workers].append(wall)
        median = {key: statistics.median(values) for key, values in runs.items()}
        print(f"kernel regression n = m = {n}, d = 3, Gaussian, 16 evaluation blocks x 4 design "
              f"blocks; medians of {options.repeats} runs (min to max)")
        for key, label in (("serial", "one machine, one thread, in process"),
                           (1, "LocalCluster, 1 worker x 1 thread"),
                           (4, "LocalCluster, 4 workers x 1 thread")):
            print(f"  {label:<38}{median[key]:8.3f} s  ({min(runs[key]):.3f} to "
                  f"{max(runs[key]):.3f})")
        print(f"  speed-up 4 workers / 1 worker         {median[1] / median[4]:8.2f}x")
        print(f"  4 workers against one machine         {median['serial'] / median[4]:8.2f}x")
        print(f"  first run on a fresh cluster (tarpo imported and the library loaded in each "
              f"worker, task durations unknown): {cold[1]:.3f} s on 1 worker, {cold[4]:.3f} s "
              f"on 4")
        one_client.close()
        one.close()
        overhead(four_client, x, y, h, options, cores[1:])
    finally:
        four_client.close()
        four.close()
    print(f"load average at the end {', '.join(f'{v:.1f}' for v in os.getloadavg())}")


def overhead(client, x, y, h, options, cores):
    """16 tasks of about a second on 4 workers against the same calls here."""
    m = options.task_points
    if m == 0:
        probe = min(2000, x.shape[0])
        took, _ = seconds(lambda: one_machine(x, y, x[:probe].copy(), h))
        m = max(64, int(probe / max(took, 1e-6)))  # about one second per task
    points = np.random.default_rng(2).normal(size=(TASKS * m, 3))
    blocks = [points[k * m:(k + 1) * m].copy() for k in range(TASKS)]
    arrays = persisted(client, x, y, points, x.shape[0], m)
    expected = np.concatenate([one_machine(x, y, block, h) for block in blocks])
    first, result = timed_fit(client, arrays, h)  # the warm-up
    np.testing.assert_array_equal(result, expected)
    pinned = iter(cores)

    def pin_thread():
        if cores:
            os.sched_setaffinity(0, {next(pinned)})

    runs, parts = defaultdict(list), defaultdict(list)
    with ThreadPoolExecutor(4, initializer=pin_thread) as pool:
        for _ in range(options.repeats):
            calls = [seconds(lambda: one_machine(x, y, block, h))[0] for block in blocks]
            runs["serial"].append(sum(calls))
            parts["task"].append(statistics.median(calls))
            took, result = seconds(lambda: list(pool.map(
                lambda block: one_machine(x, y, block, h), blocks)))
            np.testing.assert_array_equal(np.concatenate(result), expected)
            runs["threads"].append(took)
            with distributed.get_task_stream(client) as stream:
                start, end, result = fit_on(client, arrays, h)
            np.testing.assert_array_equal(result, expected)
            runs["wall"].append(end - start)
            per_worker, by_kind = defaultdict(list), defaultdict(list)
            for task in stream.data:
                for part in task["startstops"]:
                    if part["action"] == "compute":
                        per_worker[task["worker"]].append((part["start"], part["stop"]))
                        by_kind[key_split(task["key"])].append(part["stop"] - part["start"])
            runs["busy"].append(sum(map(sum, by_kind.values())))
            # The tasks that call the library: the kind that took longest in all.
            parts["worker task"].append(statistics.median(max(by_kind.values(), key=sum)))
            # wall = compute + start + gaps + tail on each worker; averaged over them.
            waits = defaultdict(float)
            for spans in per_worker.values():
                spans.sort()
                waits["start"] += spans[0][0] - start
                waits["gaps"] += (spans[-1][1] - spans[0][0]) - sum(b - a for a, b in spans)
                waits["tail"] += end - spans[-1][1]
            for key, value in waits.items():
                parts[key].append(value / 4)
            parts["idle workers"].append(4 - len(per_worker))

    median = {key: statistics.median(values) for key, values in {**runs, **parts}.items()}
    wall = median["wall"]
    print(f"scheduling overhead: {TASKS} tasks of {m} evaluation points x {x.shape[0]} design "
          f"points on 4 workers; medians of {options.repeats} runs")
    print(f"  one task in process {median['task']:.3f} s, on a worker "
          f"{median['worker task']:.3f} s")
    print(f"  wall on 4 workers {wall:.3f} s (min {min(runs['wall']):.3f}, "
          f"max {max(runs['wall']):.3f})")
    for label, reference in (("the in-process time / 4", median["serial"] / 4),
                             ("4 threads of this process", median["threads"]),
                             ("the workers' own compute time / 4", median["busy"] / 4)):
        print(f"    against {label} ({reference:.3f} s): {100 * (wall / reference - 1):+.1f}%")
    print("    added to each worker's compute, on average: "
          + ", ".join(f"{key} {median[key]:.3f} s" for key in ("start", "gaps", "tail")))
    print(f"  the warm-up, the first run of these tasks (the scheduler still expecting the "
          f"fit's short ones): {first:.3f} s")
    if max(parts["idle workers"]):
        print(f"    workers given no task in some run: {max(parts['idle workers'])}")


if __name__ == "__main__":
    main()
