"""Wrappers of the value routines: scalars or arrays in, one call per element."""

import inspect

from . import _arrays as A
from ._library import routine

_PER_ELEMENT_NOTE = """
    Notes
    -----
    Arguments broadcast like a ufunc's; the wrapper calls the library once
    per element through ctypes (about a microsecond each), so it suits
    arrays of moderate size."""


def value_routine(c_name, python_name, parameters, formula, remark=""):
    names = tuple(parameters)
    signature = inspect.Signature(
        [inspect.Parameter(name, inspect.Parameter.POSITIONAL_OR_KEYWORD) for name in names])

    def wrapper(*arguments, **keywords):
        bound = signature.bind(*arguments, **keywords)
        return A.elementwise(routine(c_name), bound.args, names)

    wrapper.__name__ = wrapper.__qualname__ = python_name
    wrapper.__signature__ = signature
    parameter_doc = "\n".join(f"    {name} : array_like of float" for name in names)
    wrapper.__doc__ = (f"{formula} (``{c_name}``).\n\n    Parameters\n    ----------\n"
                       f"{parameter_doc}\n\n    Returns\n    -------\n"
                       f"    ndarray of float64, or a NumPy scalar for scalar arguments\n"
                       f"{_PER_ELEMENT_NOTE}{remark}\n")
    return wrapper
