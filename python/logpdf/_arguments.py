"""Checks and converts the arguments of the package's functions into the
arrays the C entry points read: float64, C-contiguous, of the right shape.
Every error is a ValueError that starts with the argument's name."""
import functools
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
    """The points x, shape (..., d), as an (n, d) array whose rows lie ldx
    doubles apart (the caller's own array when its rows are evenly spaced
    and each row is contiguous), ldx, and the shape (...) of the result."""
    array = real_array(name, value)
    if array.ndim == 0 or array.shape[-1] != d:
        raise ValueError(f"{name}: shape {array.shape}, expected (..., {d}) "
                         f"({meaning})")
    leading = array.shape[:-1]
    rows = array.reshape(-1, d)
    row_stride, element_stride = rows.strides
    if (d > 1 and element_stride != 8) or row_stride % 8 != 0 \
            or row_stride < 8 * d or rows.shape[0] <= 1:
        rows = np.ascontiguousarray(rows)
        row_stride = 8 * d
    return rows, row_stride // 8, leading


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


def result_array(out, shape):
    """out, checked to be a float64 C-contiguous writable array of the
    result's shape, or a new array of that shape."""
    if out is None:
        return np.empty(shape)
    if not isinstance(out, np.ndarray) or out.dtype != np.float64 \
            or out.shape != shape or not out.flags.c_contiguous \
            or not out.flags.writeable:
        described = (f"{out.dtype} array of shape {out.shape}"
                     if isinstance(out, np.ndarray) else type(out).__name__)
        raise ValueError(f"out: {described}, expected a writable "
                         f"C-contiguous float64 array of shape {shape}")
    return out


def apart_from(out, array):
    """array, copied if it shares memory with out, so that the result slots
    never overlap an input."""
    if out is not None and np.may_share_memory(out, array):
        return array.copy()
    return array


def returned(result, out):
    """What a function returns: out when given, a Python float for a
    result of shape (), else the array."""
    if out is None and result.shape == ():
        return float(result)
    return result


def ordered_sum(w):
    """w[0] + w[1] + ... added in index order, as the library adds them."""
    return float(np.add.accumulate(w)[-1])


def weights(name, value):
    """Mixture weights: one or more finite, non-negative numbers."""
    w = vector(name, value, "the K weights")
    if w.size == 0:
        raise ValueError(f"{name}: no weights; a mixture needs at least one "
                         "component")
    if not ((w >= 0).all() and (w < np.inf).all()):
        k = int(np.flatnonzero(~((w >= 0) & (w < np.inf)))[0])
        raise ValueError(f"{name}: weight {k} is {w[k]!r}; mixture weights "
                         "are finite and non-negative (normalize_weights "
                         "scales them to add up to 1)")
    return w


@functools.lru_cache(maxsize=64)
def _off_diagonal(d):
    """The flat indices of a d x d matrix's elements below the diagonal and
    of those above it."""
    rows, columns = np.indices((d, d)).reshape(2, -1)
    return (np.flatnonzero(rows > columns), np.flatnonzero(rows < columns))


def cholesky_factors(name, value, ndim, lower, flag, shape_meaning):
    """A (d, d) Cholesky factor (ndim 2), or a (K, d, d) stack of them
    (ndim 3), as a contiguous float64 array, refused when a diagonal element
    is not positive and finite or when the triangle that `flag` names is
    zero off the diagonal while the other triangle is not."""
    array = np.ascontiguousarray(real_array(name, value))
    if array.ndim != ndim or array.shape[-1] != array.shape[-2] \
            or array.shape[-1] == 0:
        raise ValueError(f"{name}: shape {array.shape}, expected "
                         f"{shape_meaning}")
    d = array.shape[-1]
    stack = array.reshape(-1, d * d)
    which = (lambda k: f"factor {k}") if array.ndim == 3 \
        else (lambda k: "the factor")
    diagonal = stack[:, ::d + 1]
    if not ((diagonal > 0).all() and (diagonal < np.inf).all()):
        k, i = (int(index) for index in np.argwhere(
            ~((diagonal > 0) & (diagonal < np.inf)))[0])
        raise ValueError(f"{name}: {which(k)} has {diagonal[k, i]!r} at "
                         f"diagonal element {i}; a Cholesky factor has a "
                         "positive, finite diagonal")
    below, above = _off_diagonal(d)
    named, other = (below, above) if lower else (above, below)
    named_filled = stack[:, named].any(axis=1)
    swapped = None if named_filled.all() else \
        ~named_filled & stack[:, other].any(axis=1)
    if swapped is not None and swapped.any():
        k = int(np.flatnonzero(swapped)[0])
        looks, named_side = ("upper", "lower") if lower else ("lower", "upper")
        raise ValueError(f"{name}: {which(k)} looks {looks} triangular (zero "
                         f"off the diagonal in the {named_side} triangle, "
                         f"which {flag}={bool(lower)} names); pass "
                         f"{flag}={not lower}")
    return array


def named_triangle(factor, lower):
    """A copy of factor with the other triangle zeroed."""
    return np.tril(factor) if lower else np.triu(factor)


def seed_array(seed, shape):
    """The seed of a gradient, broadcast to the value's shape, as a
    contiguous float64 array; None stays None (all ones)."""
    if seed is None:
        return None
    array = real_array("seed", seed)
    try:
        return np.ascontiguousarray(np.broadcast_to(array, shape))
    except ValueError:
        raise ValueError(f"seed: shape {array.shape} does not broadcast to "
                         f"the value's shape {shape}") from None


def flag(name, value):
    """A True or False keyword."""
    if not isinstance(value, (bool, np.bool_)):
        raise ValueError(f"{name}: {value!r}, expected True or False")
    return bool(value)


class Wanted(tuple):
    """The grad= of the package's own callers (logpdf.torch, logpdf.dask):
    one flag for each leading argument, in argument order, saying whether
    its gradient is formed; the arguments after them get theirs.  The
    gradient twins get a null pointer for the others and skip their cells;
    their entries of grads are None."""


def wanted_gradients(grad, count):
    """None for grad=False, else one flag per argument of the count: True
    for each with grad=True, a Wanted's flags followed by True."""
    if isinstance(grad, Wanted):
        if len(grad) > count:
            raise ValueError(f"grad: {len(grad)} flags for {count} arguments")
        return tuple(bool(wanted) for wanted in grad) + (True,) * (
            count - len(grad))
    return (True,) * count if flag("grad", grad) else None


def reduced_to(cells, shape):
    """Per-point gradient cells of the broadcast shape summed over the axes
    that broadcasting added to an argument of the given shape, so that the
    sum is the gradient with respect to that argument."""
    leading = cells.ndim - len(shape)
    stretched = tuple(leading + axis for axis, size in enumerate(shape)
                      if size == 1 and cells.shape[leading + axis] != 1)
    if leading:
        cells = cells.sum(axis=tuple(range(leading)))
    if stretched:
        cells = cells.sum(axis=tuple(a - leading for a in stretched),
                          keepdims=True)
    return cells.reshape(shape)


def block_sums(partials):
    """The correctly rounded sums of each block's compensated partial sums
    (rows: blocks in order; columns: the cells of a shared gradient)."""
    return np.array([math.fsum(column) for column in partials.T])
