"""Checking and converting what a caller passes, before any routine sees it.

Every array that reaches the library goes through one of these: the result
is a fresh or reused contiguous 1-D array of float64 or int32 whose length
the wrapper then hands to the routine, so a routine never sees a length
that is not the length of the memory behind its pointer."""

import ctypes
import operator

import numpy as np

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1

_REAL_KINDS = "biuf"
_TooHardError = getattr(np, "exceptions", np).TooHardError
_INTEGER_KINDS = "iu"


def refuse_masked(value, name):
    """No routine honours a mask: a masked array would lose it silently."""
    if isinstance(value, np.ma.MaskedArray):
        raise TypeError(f"{name} is a masked array, and the library would use the masked-out "
                        f"values too: pass {name}.compressed() to drop them (pairing the other "
                        f"arguments to match) or {name}.filled(value) to replace them")


def _array(value, name, kinds, what):
    refuse_masked(value, name)
    array = np.asarray(value)
    # An empty list arrives as float64; it holds no value of the wrong kind.
    if array.dtype.kind not in kinds and not (array.size == 0 and array.dtype.kind == "f"):
        raise TypeError(f"{name} must hold {what}, got dtype {array.dtype}")
    if array.size > INT32_MAX:
        raise ValueError(f"{name} has {array.size} elements; the library takes at most "
                         f"{INT32_MAX}")
    return array


def _require_ndim(array, ndim, name):
    if array.ndim != ndim:
        raise ValueError(f"{name} must be a {ndim}-D array, got shape {array.shape}")


def real_array(value, name):
    """Any-shaped float64 array (not necessarily contiguous)."""
    return _array(value, name, _REAL_KINDS, "real numbers").astype(np.float64, copy=False)


def _contiguous(array, dtype):
    """C-contiguous and aligned for its type: an array unpickled from a byte
    stream (as dask hands them over) can start at any byte offset, and the
    library reads whole doubles and ints."""
    return np.require(array, dtype=dtype, requirements=["C", "A"])


def float_vector(value, name):
    """Contiguous, aligned 1-D float64 copy or view of a 1-D array_like."""
    array = _array(value, name, _REAL_KINDS, "real numbers")
    _require_ndim(array, 1, name)
    return _contiguous(array, np.float64)


def int_vector(value, name):
    """Contiguous, aligned 1-D int32 copy or view of a 1-D array_like of integers."""
    array = _array(value, name, _INTEGER_KINDS, "integers")
    _require_ndim(array, 1, name)
    return _contiguous(_fit_int32(array, name), np.int32)


def int_matrix(value, name):
    array = _array(value, name, _INTEGER_KINDS, "integers")
    _require_ndim(array, 2, name)
    return _fit_int32(array, name)


def float_matrix(value, name):
    array = _array(value, name, _REAL_KINDS, "real numbers")
    _require_ndim(array, 2, name)
    return array


def _fit_int32(array, name):
    # Types no wider than int32 always fit: skip the two passes over the data.
    if np.can_cast(array.dtype, np.int32, casting="safe"):
        return array
    if array.size and (array.min() < INT32_MIN or array.max() > INT32_MAX):
        raise ValueError(f"{name} holds values outside the 32-bit integer range")
    return array


def column_after_column(matrix):
    """The (points x coordinates) matrix as one flat float64 array, coordinate
    after coordinate (element (i, k) at k * points + i)."""
    return np.asfortranarray(matrix, dtype=np.float64).ravel(order="F")


def same_length(name_a, a, name_b, b):
    if a.shape[0] != b.shape[0]:
        raise ValueError(f"{name_a} and {name_b} must have the same length, got "
                         f"{a.shape[0]} and {b.shape[0]}")


def _listing(names):
    return names[0] if len(names) == 1 else f"{', '.join(names[:-1])} and {names[-1]}"


def broadcast_shape(arrays, names):
    try:
        return np.broadcast_shapes(*(a.shape for a in arrays))
    except ValueError:
        shapes = ", ".join(f"{n} {a.shape}" for n, a in zip(names, arrays))
        raise ValueError(f"{_listing(names)} cannot be broadcast together: "
                         f"{shapes}") from None


def broadcast_vectors(values, names):
    """Broadcast array_likes together; return their shape and one contiguous
    1-D float64 copy of each."""
    arrays = [real_array(v, n) for v, n in zip(values, names)]
    shape = broadcast_shape(arrays, names)
    size = int(np.prod(shape))
    if size > INT32_MAX:
        raise ValueError(f"{_listing(names)} broadcast to {size} elements; the library "
                         f"takes at most {INT32_MAX}")
    flat = [_contiguous(np.broadcast_to(a, shape).reshape(-1), None) for a in arrays]
    return shape, flat


def real_scalar(value, name):
    refuse_masked(value, name)
    array = np.asarray(value)
    if array.dtype.kind not in _REAL_KINDS:
        raise TypeError(f"{name} must be a real number, got dtype {array.dtype}")
    if array.ndim != 0:
        raise ValueError(f"{name} must be a single number, got shape {array.shape}")
    return float(array)


def int_scalar(value, name):
    # A count or a code: True and False are integers to Python, never meant here.
    if isinstance(value, (bool, np.bool_)) or (isinstance(value, np.ndarray)
                                              and value.dtype.kind == "b"):
        raise TypeError(f"{name} must be an integer, got a boolean ({value!r})")
    refuse_masked(value, name)
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, got {type(value).__name__}") from None
    if not INT32_MIN <= number <= INT32_MAX:
        raise ValueError(f"{name} = {number} is outside the 32-bit integer range")
    return number


def int_at(number):
    """The address of one 32-bit integer holding `number`."""
    return ctypes.byref(ctypes.c_int32(number))


def double_at(number):
    """The address of one double holding `number`."""
    return ctypes.byref(ctypes.c_double(number))


def elementwise(function, arguments, names, outputs=1):
    """Call a value routine once per element of the broadcast arguments.

    Returns a float64 array of the broadcast shape (a NumPy scalar when every
    argument is a scalar), or a tuple of them when the routine has several
    results."""
    arrays = [real_array(a, n) for a, n in zip(arguments, names)]
    broadcast_shape(arrays, names)
    # The IEEE result is the documented one: no warnings for NaN or overflow.
    with np.errstate(all="ignore"):
        results = np.frompyfunc(function, len(arrays), outputs)(*arrays)
    if outputs == 1:
        return np.asarray(results, dtype=np.float64)[()]
    return tuple(np.asarray(r, dtype=np.float64)[()] for r in results)


def _overlap(a, b):
    if not np.may_share_memory(a, b):
        return False
    try:
        return np.shares_memory(a, b, max_work=100_000)
    except _TooHardError:  # too costly to decide: assume the worst, as ufuncs do
        return True


def output_buffer(out, name, dtype, shape, order="C", inputs=()):
    """Check an ``out=`` array and return a flat contiguous buffer of it.

    The buffer is a view of `out` when its memory is laid out as the routine
    expects (``order``) and overlaps none of the `inputs` the routine reads
    (as passed to it); otherwise a copy of `out`, which `copy_back` returns
    to `out` after the call.  So, as with NumPy's ufuncs, an `out` that
    overlaps an input gives the result computed from the inputs as they were
    before the call."""
    refuse_masked(out, name)
    if not isinstance(out, np.ndarray):
        raise TypeError(f"{name} must be a NumPy array, got {type(out).__name__}")
    if out.dtype != dtype:
        raise TypeError(f"{name} must have dtype {np.dtype(dtype)}, got {out.dtype}")
    if out.shape != tuple(shape):
        raise ValueError(f"{name} must have shape {tuple(shape)}, got {out.shape}")
    if not out.flags.writeable:
        raise ValueError(f"{name} is read-only")
    laid_out = out.flags.f_contiguous if order == "F" else out.flags.c_contiguous
    if laid_out and not any(_overlap(out, a) for a in inputs):
        return out.reshape(-1, order=order)
    return out.flatten(order=order)


def copy_back(flat, out, order="C"):
    if not np.shares_memory(flat, out):
        out[...] = flat.reshape(out.shape, order=order)
DOUBLE_P = ctypes.POINTER(ctypes.c_double)
