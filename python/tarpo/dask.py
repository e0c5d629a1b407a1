"""Tarpo on dask.distributed: the same statistics over chunked data.

Every function takes dask arrays, or NumPy arrays that it cuts into
``chunks``, and either returns a lazy dask array (compute it with
``.compute()`` or ``client.compute``) or, where the work is a driver loop or
a gather, computes on the current :class:`distributed.Client` (or the
``client=`` given) and returns the result.  Worker processes must be able to
import ``tarpo`` and load libTarpo (install the package on every machine, or
set ``PYTHONPATH`` and ``TARPO_LIBRARY`` in the workers' environment).

What is exact and what is reduced in floating point
---------------------------------------------------
* :func:`empirical_copula_counts` and :func:`joint_density` only add
  integer counts per block: exact, whatever the chunking or scheduling.
* :func:`kendall_tau` and :func:`spearman_rho` gather the sample into one
  task and run the one-machine routine there: the same bits as
  :func:`tarpo.kendall_tau` / :func:`tarpo.spearman_rho`.  They refuse a
  sample above ``max_gather`` pairs rather than give a coefficient that is
  not the exact one (tau-b and rho need the ranks of the whole sample).
* :func:`nested_gumbel_conditional` draws each block from its own child of
  one ``numpy.random.SeedSequence``: for a given seed and chunking the
  draws are the same on any cluster and any mapping of blocks to workers.
* :func:`kernel_regression` reduces the weight sums and weighted response
  sums over the design blocks in ascending block order, per evaluation
  block: the result does not depend on the number of workers or the
  scheduling.  By default each design block continues the running sums of
  the one before, which gives the one-machine estimates of
  ``tarpo_kernel_regression`` bit for bit; ``reduction="sum"`` computes the
  blocks in parallel and adds them afterwards, which agrees to rounding.
* :func:`cv_score` and :func:`select_bandwidth` reduce the exact
  leave-one-out score over (evaluation block, design block) tasks, each
  point left out by skipping it, never by subtracting its weight; the
  selector runs the one-machine Nelder-Mead over log h with the same start,
  steps and stopping rule.

``workers_per_task`` is the number of library threads inside each task of
the workload routines (rank correlations, draws, kernel regression; default
1, so that dask's own parallelism is not oversubscribed).  Bad arguments
raise ``ValueError`` naming the argument before any task is submitted;
values inside lazy inputs (``u`` and ``v`` of the draws given as dask
arrays) can only be checked by the tasks.
"""

import math
from collections import namedtuple

import numpy as np
import dask
import dask.array as da
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

from . import _arrays as A
from ._run import run
from ._symbols import KERNEL_CODES

__all__ = ["empirical_copula_counts", "joint_density", "kendall_tau", "spearman_rho",
           "nested_gumbel_conditional", "kernel_regression", "cv_score", "select_bandwidth",
           "BandwidthSelection"]

#: Result of :func:`select_bandwidth`.
BandwidthSelection = namedtuple("BandwidthSelection", ["bandwidth", "score", "evaluations"])

_MAX_GATHER = 10**8


# ---- Arguments --------------------------------------------------------------

def _current_client(client, name="client"):
    if client is not None:
        return client
    from distributed import default_client
    try:
        return default_client()
    except ValueError:
        raise ValueError(f"{name}: no current distributed.Client; start one "
                         "(distributed.Client(...)) or pass client=") from None


def _threads(workers_per_task):
    if isinstance(workers_per_task, bool) or not isinstance(workers_per_task, (int, np.integer)):
        raise ValueError(f"workers_per_task must be a positive integer, got {workers_per_task!r}")
    if workers_per_task < 1:
        raise ValueError(f"workers_per_task must be a positive integer, got {workers_per_task}")
    return int(workers_per_task)


def _array(value, name, chunks, ndim):
    """A float64 dask array of `ndim` dimensions (a 2-D one whole along axis 1)."""
    if isinstance(value, da.Array):
        array = value.astype(np.float64) if value.dtype != np.float64 else value
    else:
        A.refuse_masked(value, name)
        data = np.asarray(value, dtype=np.float64)
        if data.ndim == 1 and ndim == 2:
            data = data[:, None]
        array = da.from_array(data, chunks=_default_chunks(data, chunks))
    if ndim == 2 and array.ndim == 1:
        array = array[:, None]
    if array.ndim != ndim:
        raise ValueError(f"{name} must be {'a 1-D' if ndim == 1 else 'a 1-D or 2-D'} array, "
                         f"got {array.ndim} dimensions")
    if ndim == 2 and len(array.chunks[1]) > 1:
        array = array.rechunk({1: -1})
    return array


def _default_chunks(data, chunks):
    """Row chunks (an int or a tuple of ints) for axis 0; axis 1 stays whole."""
    if chunks is None:
        chunks = max(1, -(-data.shape[0] // 8)) if data.shape[0] else 1
    return (chunks,) if data.ndim == 1 else (chunks, -1)


def _same_chunks(name_a, a, name_b, b):
    if a.shape[0] != b.shape[0]:
        raise ValueError(f"{name_a} and {name_b} must have the same length, got "
                         f"{a.shape[0]} and {b.shape[0]}")
    if a.chunks[0] != b.chunks[0]:
        raise ValueError(f"{name_a} and {name_b} must have the same chunks along axis 0, got "
                         f"{a.chunks[0]} and {b.chunks[0]}")


def _paired(x, y, chunks, x_ndim):
    """x (1-D or 2-D) and y with the same rows in the same chunks; NumPy y
    takes the chunks of x."""
    x = _array(x, "x", chunks, x_ndim)
    if not isinstance(y, da.Array):
        rows = np.shape(y)[0] if np.ndim(y) else None
        if rows != x.shape[0]:
            raise ValueError(f"x and y must have the same length, got {x.shape[0]} and "
                             f"{rows if rows is not None else 'a scalar'}")
        chunks = x.chunks[0]
    y = _array(y, "y", chunks, 1)
    _same_chunks("x", x, "y", y)
    return x, y


def _pair(x, y, chunks):
    return _paired(x, y, chunks, 1)


def _aligned(value):
    """Blocks unpickled from the network may sit at any byte offset; the
    library reads doubles, so hand it aligned, contiguous copies where needed."""
    return np.require(value, np.float64, ["C", "A"])


def _blocks(array):
    return list(array.to_delayed().ravel())


# ---- Empirical copula counts, histogram, rank correlations ------------------

def _counts_block(x, y, a, b):
    # At most about 2^22 comparisons at a time.
    counts = np.zeros(a.size, dtype=np.int64)
    step = max(1, (1 << 22) // max(1, x.size))
    for start in range(0, a.size, step):
        sa, sb = a[start:start + step, None], b[start:start + step, None]
        counts[start:start + step] = np.count_nonzero((x[None, :] <= sa) & (y[None, :] <= sb),
                                                      axis=1)
    return counts


def _add_all(*parts):
    total = parts[0].copy()
    for part in parts[1:]:
        total += part
    return total


def empirical_copula_counts(x, y, a, b, *, chunks=None):
    """Counts ``#{i : x_i <= a_j and y_i <= b_j}`` over a chunked sample.

    The unnormalised empirical distribution function of the sample at the
    query points (a_j, b_j), in the sample's own coordinates; divided by n
    it is the empirical joint distribution, and at queries taken on the
    ranks (a_j, b_j the k-th smallest x and l-th smallest y) it is n times
    the empirical copula C_n(k/n, l/n) of a sample without ties.  The
    counts of the blocks are added as 64-bit integers, so the result is
    exact.  A NaN coordinate is counted nowhere.

    Parameters
    ----------
    x, y : (n,) dask or NumPy arrays with the same chunks
    a, b : array_like of float
        Query points, broadcast together (held in memory and sent to every
        task).
    chunks : int or tuple, optional
        Chunks for NumPy `x` and `y` (default: 8 blocks).

    Returns
    -------
    dask array of int64, the broadcast shape of `a` and `b`
    """
    x, y = _pair(x, y, chunks)
    shape, (a, b) = A.broadcast_vectors((a, b), ("a", "b"))
    parts = [dask.delayed(_counts_block)(xb, yb, a, b)
             for xb, yb in zip(_blocks(x), _blocks(y))]
    total = dask.delayed(_add_all)(*parts)
    return da.from_delayed(total, shape=(a.size,), dtype=np.int64).reshape(shape)


def _histogram_block(x, y, x_breaks, y_breaks, x_shift, y_shift):
    from .empirical import joint_density as one_machine
    return one_machine(_aligned(x), _aligned(y), _aligned(x_breaks), _aligned(y_breaks),
                       x_shift, y_shift)


def joint_density(x, y, x_breaks, y_breaks, x_shift=0.0, y_shift=0.0, *, chunks=None):
    """The histogram of :func:`tarpo.joint_density` over a chunked sample.

    Each block is binned by the library's ``jointDensity`` into a zeroed
    histogram and the histograms are added: counts of whole points in
    float64, exact up to 2^53 points per cell.

    Returns
    -------
    (m, m) dask array of float64
        ``H[a, b]`` counts the points in x-bin ``a`` and y-bin ``b``.
    """
    x, y = _pair(x, y, chunks)
    x_breaks = A.float_vector(x_breaks, "x_breaks")
    y_breaks = A.float_vector(y_breaks, "y_breaks")
    A.same_length("x_breaks", x_breaks, "y_breaks", y_breaks)
    if x_breaks.size < 1:
        raise ValueError("x_breaks and y_breaks must hold at least one break point")
    x_shift = A.real_scalar(x_shift, "x_shift")
    y_shift = A.real_scalar(y_shift, "y_shift")
    m = x_breaks.size - 1
    parts = [dask.delayed(_histogram_block)(xb, yb, x_breaks, y_breaks, x_shift, y_shift)
             for xb, yb in zip(_blocks(x), _blocks(y))]
    return da.from_delayed(dask.delayed(_add_all)(*parts), shape=(m, m), dtype=np.float64)


def _gathered(function, x_parts, y_parts, keywords):
    return function(_aligned(np.concatenate(x_parts)), _aligned(np.concatenate(y_parts)),
                    **keywords)


def _rank_statistic(function, x, y, keywords, chunks, client, max_gather):
    x, y = _pair(x, y, chunks)
    if x.shape[0] > max_gather:
        raise ValueError(f"x: {x.shape[0]} pairs exceed max_gather={max_gather}; the exact "
                         "coefficient needs the whole sample in one task")
    client = _current_client(client)
    task = dask.delayed(_gathered)(function, _blocks(x), _blocks(y), keywords)
    return client.compute(task).result()


def kendall_tau(x, y, variant="b", *, nan_policy="propagate", chunks=None, client=None,
                max_gather=_MAX_GATHER, workers_per_task=1):
    """Kendall's tau of a chunked sample, exactly :func:`tarpo.kendall_tau`.

    The pairs are gathered into one task on a worker (the blocks never pass
    through the client), where the one-machine O(n log n) count runs with
    ``workers_per_task`` threads.  Tau-b needs every pair of the sample and
    its ties, so no sum of per-block coefficients gives it; a sample of more
    than ``max_gather`` pairs is refused with ValueError.
    Needs a current distributed.Client (or ``client=``).
    """
    from .correlation import _check_policy, _kendall_code
    from .correlation import kendall_tau as one_machine
    _kendall_code(variant)
    _check_policy(nan_policy)
    keywords = dict(variant=variant, nan_policy=nan_policy,
                    workers=_threads(workers_per_task), progress=False)
    return _rank_statistic(one_machine, x, y, keywords, chunks, client, max_gather)


def spearman_rho(x, y, *, nan_policy="propagate", chunks=None, client=None,
                 max_gather=_MAX_GATHER, workers_per_task=1):
    """Spearman's rho of a chunked sample, exactly :func:`tarpo.spearman_rho`.

    Gathered into one task as :func:`kendall_tau` (average ranks need the
    whole sample); refused above ``max_gather`` pairs.  Needs a current
    distributed.Client (or ``client=``).
    """
    from .correlation import _check_policy
    from .correlation import spearman_rho as one_machine
    _check_policy(nan_policy)
    keywords = dict(nan_policy=nan_policy, workers=_threads(workers_per_task), progress=False)
    return _rank_statistic(one_machine, x, y, keywords, chunks, client, max_gather)


# ---- Nested Gumbel conditional draws ------------------------------------------

def _draws_block(u, v, theta_outer, theta_inner, threads, seeds=(), grid=(), block_id=()):
    from .archimedean import nested_gumbel_conditional as one_machine
    child = seeds[int(np.ravel_multi_index(block_id, grid)) if grid else 0]
    rng = np.random.default_rng(child)
    u, v = _aligned(u), _aligned(v)
    return np.asarray(one_machine(u, v, theta_outer, theta_inner, size=u.shape,
                                  random_state=rng, workers=threads, progress=False),
                      dtype=np.float64).reshape(u.shape)


def _seed_sequence(random_state):
    if isinstance(random_state, np.random.SeedSequence):
        return random_state
    if isinstance(random_state, np.random.Generator):
        return np.random.SeedSequence(int(random_state.integers(2**63)))
    if random_state is None or isinstance(random_state, (int, np.integer)) and \
            not isinstance(random_state, bool):
        return np.random.SeedSequence(random_state)
    raise ValueError("random_state must be None, an integer, a numpy.random.SeedSequence or "
                     f"a Generator, got {type(random_state).__name__}")


def nested_gumbel_conditional(u, v, theta_outer, theta_inner, size=None, random_state=None, *,
                              chunks=None, workers_per_task=1):
    """Draws of W given (U, V) = (u, v) in the nested Gumbel copula, by block.

    Block k of the draws (in C order of the block grid) takes its uniforms
    from ``numpy.random.default_rng(seeds[k])``, with ``seeds =
    SeedSequence(random_state).spawn(number of blocks)``, and runs
    :func:`tarpo.nested_gumbel_conditional` on them.  So an integer seed (or
    a SeedSequence) and a chunking give the same draws on any cluster and
    any mapping of blocks to workers; a different chunking gives different,
    equally distributed draws.  A Generator is used once, to draw the
    entropy of the SeedSequence.

    Parameters
    ----------
    u, v : scalars, NumPy or dask arrays of values in (0, 1)
        Broadcast together and to `size`.
    theta_outer, theta_inner : float
        ``1 <= theta_outer <= theta_inner``.
    size : int or tuple, optional
        Shape of the draws (default: the broadcast shape of `u` and `v`).
    chunks : optional
        Chunks of the draws when neither `u` nor `v` is a dask array with
        chunks of that shape (default: 2^20 draws per block).

    Returns
    -------
    dask array of float64
    """
    from .archimedean import _gumbel_parameters, _unit_interval
    outer, inner = _gumbel_parameters(theta_outer, theta_inner)
    threads = _threads(workers_per_task)
    lazy = [w for w in (u, v) if isinstance(w, da.Array)]
    u = u if isinstance(u, da.Array) else _unit_interval(u, "u")
    v = v if isinstance(v, da.Array) else _unit_interval(v, "v")
    try:
        shape = np.broadcast_shapes(np.shape(u), np.shape(v))
    except ValueError:
        raise ValueError(f"u and v do not broadcast together: shapes {np.shape(u)} and "
                         f"{np.shape(v)}") from None
    if size is not None:
        size = (int(size),) if np.ndim(size) == 0 else tuple(int(s) for s in size)
        try:
            if np.broadcast_shapes(shape, size) != size:
                raise ValueError
        except ValueError:
            raise ValueError(f"u and v (shape {shape}) do not broadcast to size {size}") from None
        shape = size
    if any(math.isnan(s) for w in lazy for s in w.shape):
        raise ValueError("u and v must have known chunk sizes (call compute_chunk_sizes())")
    if chunks is None:
        chunks = lazy[0].chunks if lazy and lazy[0].shape == shape else (
            da.core.normalize_chunks("auto", shape, limit=8 << 20, dtype=np.float64))
    u = da.broadcast_to(da.asarray(u, dtype=np.float64), shape).rechunk(chunks)
    v = da.broadcast_to(da.asarray(v, dtype=np.float64), shape).rechunk(chunks)
    if u.chunks != v.chunks:
        raise ValueError(f"u and v must have the same chunks, got {u.chunks} and {v.chunks}")
    numblocks = u.numblocks
    seeds = _seed_sequence(random_state).spawn(int(np.prod(numblocks)) if numblocks else 1)
    if not shape:
        return da.from_delayed(dask.delayed(_draws_block)(u, v, outer, inner, threads, seeds),
                              shape=(), dtype=np.float64)
    return da.map_blocks(_draws_block, u, v, outer, inner, threads, dtype=np.float64,
                         seeds=seeds, grid=numblocks, meta=np.array((), dtype=np.float64))


# ---- Kernel regression ----------------------------------------------------------

def _add_sums(kernel, x, y, points, bandwidth, weights, weighted, threads):
    """Add the sums over design points (x, y) at `points` into the two arrays.
    A task runs on a worker's thread, where no SIGINT handler can be
    installed: the call is brief in that sense, and dask cancels it."""
    run("tarpo_kernel_regression_sums", kernel, 0, x.shape[0], x.shape[1], x, y,
        points.shape[0], points, bandwidth, weights, weighted, workers=threads, brief=True)


def _block_sums(kernel, x, y, points, bandwidth, threads, sums=None):
    """The two sums over one design block at `points`, continuing the running
    `sums` of the blocks before it when given."""
    # A new array: a retried task must find its input as it was.
    total = np.zeros((2, points.shape[0])) if sums is None else \
        np.array(sums, dtype=np.float64, order="C")
    _add_sums(kernel, _aligned(x), _aligned(y), _aligned(points), _aligned(bandwidth), total[0],
              total[1], threads)
    return total


def _block_estimates(kernel, x, y, points, bandwidth, threads, sums=None):
    # The last design block and the ratio in one task: no hop for the sums.
    total = _block_sums(kernel, x, y, points, bandwidth, threads, sums)
    return _ratio(total[1], total[0])


def _ratio(weighted, weights):
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where(weights == 0, np.nan, weighted / weights)


def _estimates(*parts):
    total = _add_all(*parts)
    return _ratio(total[1], total[0])


def _kernel(kernel):
    if isinstance(kernel, str):
        if kernel.lower() not in KERNEL_CODES:
            raise ValueError(f"kernel {kernel!r} is none of {', '.join(KERNEL_CODES)}")
        return KERNEL_CODES[kernel.lower()]
    if isinstance(kernel, bool) or not isinstance(kernel, (int, np.integer)) or \
            not 1 <= kernel <= 7:
        raise ValueError(f"kernel must be a name or a code from 1 to 7, got {kernel!r}")
    return int(kernel)


def _bandwidth(bandwidth, d):
    h = np.atleast_1d(np.asarray(bandwidth, dtype=np.float64))
    if h.ndim != 1 or h.size not in (1, d):
        raise ValueError(f"bandwidth must be a number or {d} numbers (one per coordinate), "
                         f"got shape {np.shape(bandwidth)}")
    if not np.all(np.isfinite(h)) or not np.all(h > 0):
        raise ValueError(f"bandwidth must be finite and above 0, got {bandwidth!r}")
    return np.ascontiguousarray(np.broadcast_to(h, (d,)))


def _design(x, y, chunks):
    x, y = _paired(x, y, chunks, 2)
    if x.shape[0] < 1:
        raise ValueError("x must hold at least one design point")
    return x, y


def kernel_regression(x, y, x_new, kernel="gaussian", *, bandwidth, chunks=None,
                      new_chunks=None, reduction="chain", workers_per_task=1):
    """Nadaraya-Watson estimates at chunked evaluation points.

    The length-scale estimator of the library's ``tarpo_kernel_regression``
    (the kernel sees ``r = ||((p - x_i)_k / h_k)_k||``), from the weight sum
    and weighted response sum of ``tarpo_kernel_regression_sums`` over each
    design block, reduced per evaluation block in ascending design-block
    order.  The result depends only on the chunking, never on the workers or
    the scheduling.  NaN where no design point has weight.

    Parameters
    ----------
    x : (n, d) or (n,) dask or NumPy array
        Design points (chunked along axis 0 only).
    y : (n,) dask or NumPy array
        Responses, with the chunks of `x` along axis 0.
    x_new : (m, d) or (m,) dask or NumPy array
        Evaluation points.
    kernel : str or int
        "box", "cosine", "triangular", "epanechnikov", "biweight",
        "triweight", "gaussian" or the code 1 to 7.
    bandwidth : float or (d,) array_like
        Length scales, finite and above 0.
    chunks, new_chunks : int or tuple of ints, optional
        Rows per block for NumPy `x`/`y` and `x_new` (default: 8 blocks).
    reduction : "chain" or "sum"
        "chain" (default): the task of design block b continues the running
        sums of block b - 1, so the estimates equal the one-machine call bit
        for bit for any chunking; design blocks of one evaluation block run
        one after the other (evaluation blocks in parallel).  "sum": every
        (evaluation block, design block) task runs in parallel and the sums
        are added afterwards, in ascending order; bit-identical with one
        design block, otherwise the sums agree to rounding (about 1e-16 of
        ``sum K |y|``, so an estimate near 0 may differ more in relative
        terms).

    Returns
    -------
    (m,) dask array of float64, chunked as the rows of `x_new`
    """
    code = _kernel(kernel)
    x, y = _design(x, y, chunks)
    points = _array(x_new, "x_new", new_chunks, 2)
    if points.shape[1] != x.shape[1]:
        raise ValueError(f"x_new must have the {x.shape[1]} coordinates of x, got "
                         f"{points.shape[1]}")
    h = _bandwidth(bandwidth, x.shape[1])
    if reduction not in ("chain", "sum"):
        raise ValueError(f"reduction must be 'chain' or 'sum', got {reduction!r}")
    threads = _threads(workers_per_task)
    token = tokenize(code, x.name, y.name, points.name, h, threads, reduction)
    name, sums_name = f"kernel_regression-{token}", f"kernel_regression_sums-{token}"
    # One task per (evaluation block, design block), the last of each row
    # giving the estimates, straight into the blocks of the result: no
    # further tasks to convert, concatenate or divide.
    design = [((x.name, b, 0), (y.name, b)) for b in range(x.numblocks[0])]
    graph = {}
    for i in range(points.numblocks[0]):
        block = (points.name, i, 0)
        if reduction == "sum" and len(design) > 1:
            for b, (xb, yb) in enumerate(design):
                graph[(sums_name, i, b)] = (_block_sums, code, xb, yb, block, h, threads)
            graph[(name, i)] = (_estimates,) + tuple((sums_name, i, b) for b in range(len(design)))
            continue
        previous = None
        for b, (xb, yb) in enumerate(design[:-1]):
            graph[(sums_name, i, b)] = (_block_sums, code, xb, yb, block, h, threads, previous)
            previous = (sums_name, i, b)
        graph[(name, i)] = (_block_estimates, code, *design[-1], block, h, threads, previous)
    layers = HighLevelGraph.from_collections(name, graph, dependencies=[x, y, points])
    return da.Array(layers, name, chunks=(points.chunks[0],), dtype=np.float64,
                    meta=np.empty((0,), dtype=np.float64))


def _left_out_sums(kernel, x, y, bandwidth, threads):
    """Sums at each point of a block over the block's other points: the
    halves' sums at each other, then each half alone, down to single points
    (which leave themselves out by adding nothing)."""
    x, y, bandwidth = _aligned(x), _aligned(y), _aligned(bandwidth)
    sums = np.zeros((2, x.shape[0]))
    pending = [(0, x.shape[0])]
    while pending:
        low, high = pending.pop()
        if high - low < 2:
            continue
        middle = (low + high) // 2
        _add_sums(kernel, x[middle:high], y[middle:high], x[low:middle], bandwidth,
                  sums[0, low:middle], sums[1, low:middle], threads)
        _add_sums(kernel, x[low:middle], y[low:middle], x[middle:high], bandwidth,
                  sums[0, middle:high], sums[1, middle:high], threads)
        pending += [(low, middle), (middle, high)]
    return sums


def _squared_errors(y, own, *others):
    total = _add_all(own, *others)
    error = np.asarray(y) - _ratio(total[1], total[0])
    return error * error


def _mean_in_order(n, *errors):
    # One running sum in ascending point order, as the one-machine score.
    total = 0.0
    for block in errors:
        for e in block.tolist():
            total += e
    return total / n


def _cv_graph(code, x_blocks, y_blocks, n, h, threads):
    errors = []
    for a, (xa, ya) in enumerate(zip(x_blocks, y_blocks)):
        own = dask.delayed(_left_out_sums)(code, xa, ya, h, threads)
        others = [dask.delayed(_block_sums)(code, xb, yb, xa, h, threads)
                  for b, (xb, yb) in enumerate(zip(x_blocks, y_blocks)) if b != a]
        errors.append(dask.delayed(_squared_errors)(ya, own, *others))
    return dask.delayed(_mean_in_order)(n, *errors)


def _cv_inputs(x, y, kernel, chunks, workers_per_task, client):
    code = _kernel(kernel)
    x, y = _design(x, y, chunks)
    if x.shape[0] < 2:
        raise ValueError(f"x must hold at least 2 design points, got {x.shape[0]}")
    threads = _threads(workers_per_task)
    client = _current_client(client)
    return code, x, y, threads, client


def cv_score(x, y, kernel="gaussian", *, bandwidth, chunks=None, client=None,
             workers_per_task=1):
    """The exact leave-one-out score CV(h) of a chunked sample.

    ``(1/n) sum_i (y_i - yhat_{-i}(x_i))^2`` as ``tarpo_kernel_regression_cv``
    defines it (point i skipped, its ties kept; NaN when a left-out fit has
    no weight), reduced over (evaluation block, design block) tasks and
    summed in ascending point order; equal to the one-machine score to
    rounding.  Needs a current distributed.Client (or ``client=``).
    """
    code, x, y, threads, client = _cv_inputs(x, y, kernel, chunks, workers_per_task, client)
    h = _bandwidth(bandwidth, x.shape[1])
    graph = _cv_graph(code, _blocks(x), _blocks(y), x.shape[0], h, threads)
    return float(client.compute(graph).result())


def _running_sum(total, block, mean=None):
    # One sequential sum per coordinate, continuing `total`, in point order:
    # the library's loop, so the start is the one-machine start bit for bit.
    values = block if mean is None else (block - mean) * (block - mean)
    return np.cumsum(np.vstack([total[None, :], values]), axis=0)[-1]


def _start(client, x, n, d):
    """The normal-reference start in log h, from two-pass moments chained
    over the blocks on the workers."""
    blocks = _blocks(x)
    total = np.zeros(d)
    for block in blocks:
        total = dask.delayed(_running_sum)(total, block)
    mean = client.compute(total).result() / n
    squares = np.zeros(d)
    for block in blocks:
        squares = dask.delayed(_running_sum)(squares, block, mean)
    squares = client.compute(squares).result()
    factor = 1.06 * n ** (-1.0 / (4.0 + d))
    start = []
    for k in range(d):
        h = factor * math.sqrt(squares[k] / n)
        if not (h > 0) or not math.isfinite(h):
            raise ValueError("x must have a finite, nonzero spread in every coordinate")
        start.append(math.log(h))
    return start


def _better(a, b):
    return not math.isnan(a) and (math.isnan(b) or a < b)


# The library's first simplex and stopping rule (tarpo_api.h).
_FIRST_STEP, _LOG_SPREAD, _SCORE_SPREAD = 0.2, 1e-3, 1e-10


def _nelder_mead(score, start, start_score, budget):
    """The one-machine selector's Nelder-Mead over log h (see tarpo_api.h)."""
    d = len(start)
    simplex = [list(start) for _ in range(d + 1)]
    for k in range(d):
        simplex[k + 1][k] += _FIRST_STEP
    scores = [start_score] + [score(simplex[v]) for v in range(1, d + 1)]
    while True:
        order = list(range(d + 1))
        # A stable insertion sort by `better`, as the library's stable_sort.
        for i in range(1, d + 1):
            j = i
            while j > 0 and _better(scores[order[j]], scores[order[j - 1]]):
                order[j], order[j - 1] = order[j - 1], order[j]
                j -= 1
        best = scores[order[0]]
        spread = max((abs(simplex[order[v]][k] - simplex[order[0]][k])
                      for v in range(1, d + 1) for k in range(d)), default=0.0)
        score_spread = max((abs(scores[order[v]] - best) for v in range(1, d + 1)), default=0.0)
        settled = math.isfinite(best) and spread <= _LOG_SPREAD and \
            score_spread <= _SCORE_SPREAD * abs(best) + 1e-300
        if settled or score.evaluations >= budget:
            break
        centroid = [_sum_in_order(simplex[order[v]][k] for v in range(d)) / d for k in range(d)]
        worst = order[d]

        def point(t):
            return [centroid[k] + t * (centroid[k] - simplex[worst][k]) for k in range(d)]

        reflected = point(1.0)
        fr = score(reflected)
        if _better(fr, best):
            expanded = point(2.0)
            fe = score(expanded)
            simplex[worst], scores[worst] = (expanded, fe) if _better(fe, fr) else (reflected, fr)
            continue
        if _better(fr, scores[order[d - 1]]):
            simplex[worst], scores[worst] = reflected, fr
            continue
        outside = _better(fr, scores[worst])
        contracted = point(0.5 if outside else -0.5)
        fc = score(contracted)
        if (not _better(fr, fc)) if outside else _better(fc, scores[worst]):
            simplex[worst], scores[worst] = contracted, fc
            continue
        lowest = list(simplex[order[0]])
        for v in range(1, d + 1):
            vertex = simplex[order[v]]
            for k in range(d):
                vertex[k] = lowest[k] + 0.5 * (vertex[k] - lowest[k])
            scores[order[v]] = score(vertex)
    return [math.exp(value) for value in simplex[order[0]]], scores[order[0]]


def _sum_in_order(values):
    total = 0.0
    for value in values:
        total += value
    return total


def select_bandwidth(x, y, kernel="gaussian", *, chunks=None, client=None, workers_per_task=1,
                     progress=False):
    """Bandwidths minimising the leave-one-out score, on the cluster.

    The optimiser of ``tarpo_kernel_regression_bandwidths`` (and of
    :func:`tarpo.select_bandwidth` where the package has it), driven from
    the client: the normal-reference start ``h_k = 1.06 sigma_k
    n^(-1/(4+d))`` (doubled while the score is not finite, up to 64 times),
    Nelder-Mead over log h with reflection 1, expansion 2, contraction 1/2
    and shrink 1/2 from the start and the start with log h_k + 0.2, stopped
    when the simplex spans at most 1e-3 in every log h_k and its scores
    differ by at most 1e-10 |best|, or after
    200 (d + 1) evaluations.  Each evaluation is :func:`cv_score` over the
    blocks, which stay persisted on the workers.  The answer equals the
    one-machine selector's within that tolerance.  Needs a current
    distributed.Client (or ``client=``).

    `progress`, when callable, receives the share of the evaluation budget
    used after each evaluation.

    Returns
    -------
    BandwidthSelection
        ``bandwidth`` (d,) ndarray, ``score`` float, ``evaluations`` int.
    """
    code, x, y, threads, client = _cv_inputs(x, y, kernel, chunks, workers_per_task, client)
    n, d = x.shape
    x, y = client.persist([x, y])
    start = _start(client, x, n, d)
    x_blocks, y_blocks = _blocks(x), _blocks(y)
    budget = 200 * (d + 1)

    def score(log_h):
        score.evaluations += 1
        h = np.array([math.exp(value) for value in log_h])
        result = float(client.compute(_cv_graph(code, x_blocks, y_blocks, n, h, threads))
                       .result())
        if callable(progress):
            progress(min(1.0, score.evaluations / budget))
        return result

    score.evaluations = 0
    start_score = score(start)
    doublings = 0
    while doublings < 64 and not math.isfinite(start_score):
        start = [value + math.log(2.0) for value in start]
        start_score = score(start)
        doublings += 1
    bandwidth, best = _nelder_mead(score, start, start_score, budget)
    return BandwidthSelection(np.array(bandwidth), best, score.evaluations)
