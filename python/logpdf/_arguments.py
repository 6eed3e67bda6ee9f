"""Checks and converts the arguments of the package's functions into the
arrays the C entry points read: float64, C-contiguous, of the right shape.
Every error is a ValueError that starts with the argument's name."""
import math

import numpy as np

LOWER, UPPER = 122, 121  # the CBLAS_UPLO triangle codes


def real_array(name, value):
    """value as a float64 array of any shape; lists, integers and the other
    float dtypes are converted, complex, object and text arrays refused."""
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:
        raise ValueError(f"{name}: not an array of real numbers ({error})") \
            from None
    if array.dtype.kind not in "biuf":
        raise ValueError(f"{name}: {array.dtype} values, real numbers expected")
    return array.astype(np.float64, copy=False)


def shaped(name, value, shape, meaning):
    """value as a contiguous float64 array of exactly the given shape."""
    array = real_array(name, value)
    if array.shape != shape:
        raise ValueError(f"{name}: shape {array.shape}, expected {shape} "
                         f"({meaning})")
    return np.ascontiguousarray(array)


def vector(name, value, meaning):
    """value as a contiguous one-dimensional float64 array."""
    array = real_array(name, value)
    if array.ndim != 1:
        raise ValueError(f"{name}: shape {array.shape}, expected a "
                         f"one-dimensional array ({meaning})")
    return np.ascontiguousarray(array)


def points(name, value, d, meaning):
    """The points x, shape (n, d) or (d,) for one point, as a contiguous
    (n, d) array and whether one point was given."""
    array = real_array(name, value)
    if array.ndim not in (1, 2) or array.shape[-1] != d:
        raise ValueError(f"{name}: shape {array.shape}, expected (n, {d}) or "
                         f"({d},) ({meaning})")
    single = array.ndim == 1
    return np.ascontiguousarray(array[np.newaxis] if single else array), single


def real_scalar(name, value):
    array = real_array(name, value)
    if array.ndim != 0:
        raise ValueError(f"{name}: shape {array.shape}, expected one number")
    return float(array)


def triangle_code(name, lower):
    """The triangle code of a factor: LOWER for True, UPPER for False."""
    if not isinstance(lower, (bool, np.bool_)):
        raise ValueError(f"{name}: {lower!r}, expected True (lower factor) or "
                         "False (upper factor)")
    return LOWER if lower else UPPER


def broadcast_strided(named_values):
    """Broadcasts the arguments of a scalar law like numpy.  Returns the
    broadcast shape, the number of points and the arrays with their
    increments: 0 for a single value, 1 for a full contiguous array."""
    arrays = [(name, real_array(name, value)) for name, value in named_values]
    shape = ()
    for name, array in arrays:
        try:
            shape = np.broadcast_shapes(shape, array.shape)
        except ValueError:
            raise ValueError(f"{name}: shape {array.shape} does not broadcast "
                             f"with shape {shape} of the arguments before it") \
                from None
    strided = []
    for name, array in arrays:
        if array.size == 1:
            strided.append((np.ascontiguousarray(array), 0))
        else:
            strided.append(
                (np.ascontiguousarray(np.broadcast_to(array, shape)), 1))
    return shape, math.prod(shape), strided


def float_if_single(result, single):
    """result[0] as a Python float for a single point, else the array."""
    return float(result[0]) if single else result
