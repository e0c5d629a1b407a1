"""Wrappers of the value routines: the host mirrors (one call per element)
and the array forms (one call of the workload API per array)."""

import inspect

import numpy as np

from . import _arrays as A
from ._library import routine
from ._run import run

# Arrays up to one chunk of the library's value routines: a brief call.
BRIEF = 4096

_PER_ELEMENT_NOTE = """
    Notes
    -----
    Arguments broadcast like a ufunc's; the wrapper calls the library once
    per element through ctypes (about a microsecond each), so it suits
    arrays of moderate size.  The array form of the same name in the
    ``tarpo`` namespace gives bit-identical results in one call."""

_ARRAY_NOTE = """
    Notes
    -----
    Arguments broadcast like a ufunc's.  The data go to the library in one
    call per distinct combination of the parameters (one call when they are
    scalars), on `workers` threads; each element is bit for bit the value
    of the scalar host routine (``tarpo.host.{name}``)."""

_WORKERS_DOC = """    workers : int, optional
        Threads: None (the default) or -1 every core the process may use,
        1 the caller's thread only."""


def _signature(names, keyword_only=()):
    parameters = [inspect.Parameter(name, inspect.Parameter.POSITIONAL_OR_KEYWORD)
                  for name in names]
    parameters += [inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=default)
                   for name, default in keyword_only]
    return inspect.Signature(parameters)


def _document(wrapper, c_name, python_name, names, formula, remark, note, extra=""):
    parameter_doc = "\n".join(f"    {name} : array_like of float" for name in names)
    wrapper.__name__ = wrapper.__qualname__ = python_name
    wrapper.__doc__ = (f"{formula} (``{c_name}``).\n\n    Parameters\n    ----------\n"
                       f"{parameter_doc}\n{extra}\n    Returns\n    -------\n"
                       f"    ndarray of float64, or a NumPy scalar for scalar arguments\n"
                       f"{note}{remark}\n")


def value_routine(c_name, python_name, parameters, formula, remark=""):
    """The host mirror: the scalar routine called once per element."""
    names = tuple(parameters)
    signature = _signature(names)

    def wrapper(*arguments, **keywords):
        bound = signature.bind(*arguments, **keywords)
        return A.elementwise(routine(c_name), bound.args, names)

    wrapper.__signature__ = signature
    _document(wrapper, c_name, python_name, names, formula, remark, _PER_ELEMENT_NOTE)
    return wrapper


def by_parameters(data, parameters, names, compute, outputs=1):
    """Broadcast `data` and `parameters` (array_likes, named by `names`) and
    call ``compute(flat data arrays, parameter floats)`` once per distinct
    combination of parameter values, bit pattern by bit pattern (so -0.0,
    0.0 and each NaN payload stay apart).  `compute` returns `outputs`
    flat float64 arrays; the result is them in the broadcast shape (NumPy
    scalars for scalar arguments)."""
    arrays = [A.real_array(value, name) for value, name in zip((*data, *parameters), names)]
    shape = A.broadcast_shape(arrays, names)
    flat = [np.ascontiguousarray(np.broadcast_to(a, shape).reshape(-1)) for a in arrays]
    values, settings = flat[:len(data)], flat[len(data):]
    size = values[0].size
    if size == 0 or all(a.ndim == 0 for a in arrays[len(data):]):
        results = compute(values, [float(s[0]) if s.size else 0.0 for s in settings])
    else:
        bits = np.stack([s.view(np.int64) for s in settings], axis=1)
        distinct, inverse = np.unique(bits, axis=0, return_inverse=True)
        inverse = inverse.reshape(-1)
        order = np.argsort(inverse, kind="stable")
        bounds = np.cumsum(np.bincount(inverse, minlength=len(distinct)))[:-1]
        results = [np.empty(size) for _ in range(outputs)]
        for group, members in zip(distinct, np.split(order, bounds)):
            part = compute([v[members] for v in values],
                           [float(b) for b in group.view(np.float64)])
            for result, piece in zip(results, part):
                result[members] = piece
    shaped = tuple(r.reshape(shape)[()] for r in results)
    return shaped[0] if outputs == 1 else shaped


def array_routine(c_name, python_name, data_names, parameter_names, formula, remark, call_api):
    """The array form of a value routine: `call_api(data, parameters,
    out, workers)` fills `out` by one call of the workload API."""
    names = tuple(data_names) + tuple(parameter_names)
    signature = _signature(names, (("workers", None),))

    def wrapper(*arguments, **keywords):
        bound = signature.bind(*arguments, **keywords)
        bound.apply_defaults()
        workers = bound.arguments["workers"]
        given = [bound.arguments[name] for name in names]

        def compute(values, settings):
            out = np.empty(values[0].size)
            call_api(values, settings, out, workers)
            return (out,)

        return by_parameters(given[:len(data_names)], given[len(data_names):], names, compute)

    wrapper.__signature__ = signature
    _document(wrapper, c_name, python_name, names, formula, remark,
              _ARRAY_NOTE.format(name=python_name), _WORKERS_DOC + "\n")
    return wrapper


def generator_call(code):
    def call_api(values, settings, out, workers):
        (t,) = values
        delta, theta = (settings + [0.0])[:2]
        run("tarpo_generator_values", code, t.size, t, delta, theta, out, workers=workers,
            brief=t.size <= BRIEF)
    return call_api


def kernel_call(code):
    def call_api(values, _settings, out, workers):
        (x,) = values
        run("tarpo_kernel_values", code, x.size, x, out, workers=workers, brief=x.size <= BRIEF)
    return call_api
