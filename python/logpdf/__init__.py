"""Log-densities of the distributions of statistical models, on numpy arrays.

Each function checks its arguments, then evaluates the points with the
batch entry points of liblogpdf, in blocks of points spread over threads
(the Wishart pair, which takes one matrix, calls its per-point entry point
once), so the values are the library's bits whatever the thread count.

- Scalar laws broadcast their arguments like ``scipy.stats`` and return an
  array of the broadcast shape, or a Python float when every argument is a
  scalar.
- Vector laws take points x of shape (..., d) and return shape (...), a
  Python float for one point of shape (d,).
- Covariance matrices arrive as Cholesky factors: ``lower=True`` for a lower
  L with Sigma = L L^T, ``lower=False`` for an upper U with Sigma = U^T U.
  Only the triangle named is read, by every law.
- ``out=`` takes a float64 C-contiguous array of the result's shape, which
  is filled and returned.  ``threads=`` sets the number of threads; the
  default comes from LOGPDF_NUM_THREADS, else OMP_NUM_THREADS, else the
  CPUs the process may use.
- Bad shared parameters raise a ValueError that starts with the argument's
  name and says what to do: a factor that looks like the other triangle's,
  a factor diagonal that is not positive and finite, negative or non-finite
  mixture weights, no weights, too few Wishart degrees of freedom, sizes
  that do not match.  Points outside the support and bad elementwise
  parameters give NaN or an infinity, as in scipy.
- ``grad=True`` returns (value, grads): one gradient per argument, in
  argument order and shaped like it, of value.sum(), or of
  (seed * value).sum() with ``seed=``, from the library's gradient twins,
  one call per block; ``logpdf.torch`` has the laws as torch autograd
  Functions.
- Univariate mixture weights that do not add up to exactly 1.0 give a
  `LogpdfWarning`; the library's diagnostic line still reaches file
  descriptor 1.  `normalize_weights` gives weights that add up to exactly
  1.0.

Environment: LOGPDF_BLAS names the CBLAS to load (default: Debian's
``libblas.so.3`` alternative), LOGPDF_LIBRARY a liblogpdf.so.1 to use in
place of the one installed with the package, LOGPDF_NUM_THREADS the default
number of threads.  logpdf.dask has the same laws on dask arrays.
"""
from __future__ import annotations

import math
import warnings
from typing import Any, Callable, Literal, Optional, Sequence, Tuple, \
    TypeVar, Union, overload

import numpy as np
import numpy.typing as npt

from . import _arguments as _a
from . import _blocks
from ._library import library as _c
from ._library import library_path
from ._library import version as __version__

__all__ = [
    "std_normal", "zero_mean_normal", "normal", "tr2sdnormal", "beta",
    "gen_beta", "gamma", "inv_gamma", "dirichlet", "mult_normal", "wishart",
    "inv_wishart", "mixt_normal", "mixt_mult_normal", "normalize_weights",
    "LogpdfWarning", "library_path", "__version__",
]

Array = npt.NDArray[np.float64]
Value = Union[float, Array]
# grad=True: the value and one gradient per argument, None for an optional
# argument left out.
Gradient = Tuple[Any, Tuple[Any, ...]]


class LogpdfWarning(UserWarning):
    """Arguments the library accepts but reports, or that shift every
    value: mixture weights that do not add up to 1."""


def _scalar_law(entry: Any, named_values: Sequence[Tuple[str, Any]],
                out: Optional[Array], threads: Optional[int],
                grad: bool = False, seed: Optional[npt.ArrayLike] = None
                ) -> Any:
    """The values of entry over the broadcast arguments, one call per
    block; with grad, of entry's gradient twin, and the pair (value,
    gradients): a per-point input (increment 1) gets cells of the value's
    shape, summed over the axes its own shape broadcast along, a single
    value (increment 0) the sum of the blocks' shared cells.  An argument
    whose gradient a Wanted grad leaves out gets a null pointer and None."""
    shape, n, strided = _a.broadcast_strided(named_values)
    inputs = [(_a.apart_from(out, array), increment)
              for array, increment in strided]
    addresses = [(array.ctypes.data, increment) for array, increment in inputs]
    result = _a.result_array(out, shape)
    address = result.ctypes.data
    wanted = _a.wanted_gradients(grad, len(named_values))
    if wanted is None:
        def evaluate(start: int, stop: int, _: None) -> None:
            arguments = []
            for data, increment in addresses:
                arguments += [data + 8 * increment * start, increment]
            entry(address + 8 * start, stop - start, *arguments)

        _blocks.run(n, _blocks.SCALAR_BLOCK, threads, evaluate)
        return _a.returned(result, out)

    seeds = _a.seed_array(seed, shape)
    blocks = -(-n // _blocks.SCALAR_BLOCK)
    cells = [None if not formed else np.empty(shape) if increment
             else np.empty((blocks, 1))
             for (_, increment), formed in zip(inputs, wanted)]
    gradient_entry = getattr(_c, entry.__name__ + "_grad")

    def evaluate_gradient(start: int, stop: int, _: None) -> None:
        arguments, gradients = [], []
        block = start // _blocks.SCALAR_BLOCK
        for (data, increment), array in zip(addresses, cells):
            arguments += [data + 8 * increment * start, increment]
            gradients.append(None if array is None else array.ctypes.data
                             + 8 * (start if increment else block))
        gradient_entry(address + 8 * start, stop - start, *arguments,
                       None if seeds is None else seeds.ctypes.data
                       + 8 * start, *gradients)

    _blocks.run(n, _blocks.SCALAR_BLOCK, threads, evaluate_gradient)
    gradients = []
    for (name, value), (_, increment), array in zip(named_values, inputs,
                                                     cells):
        if array is None:
            gradients.append(None)
            continue
        argument_shape = np.shape(value)
        gradient = (_a.reduced_to(array, argument_shape) if increment else
                    _a.block_sums(array).reshape(argument_shape))
        gradients.append(float(gradient) if gradient.shape == () else
                         gradient)
    return _a.returned(result, out), tuple(gradients)


_COMMON = """\
    out : ndarray, optional
        float64 C-contiguous array of the result's shape to fill and return.
    threads : int, optional
        Threads to spread the points over; the default comes from
        LOGPDF_NUM_THREADS, else OMP_NUM_THREADS, else the usable CPUs.
    grad : bool
        Also return the gradient: the pair (value, grads), grads a tuple
        with one array per argument in argument order, shaped like it (a
        float for a scalar), holding the gradient of value.sum().
    seed : array_like, optional
        With grad=True, the gradient is that of (seed * value).sum(); seed
        broadcasts to the value's shape.

"""


_Function = TypeVar("_Function", bound=Callable[..., Any])


def _documented(function: _Function) -> _Function:
    function.__doc__ = (function.__doc__ or "").replace("    {common}\n",
                                                        _COMMON)
    return function


@overload
def std_normal(x: npt.ArrayLike, *, out: Optional[Array] = ...,
               threads: Optional[int] = ..., grad: Literal[False] = ...,
               seed: None = ...) -> Value: ...
@overload
def std_normal(x: npt.ArrayLike, *, out: Optional[Array] = ...,
               threads: Optional[int] = ..., grad: Literal[True],
               seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def std_normal(x: npt.ArrayLike, *, out: Optional[Array] = None,
               threads: Optional[int] = None, grad: bool = False,
               seed: Optional[npt.ArrayLike] = None) -> Union[Value, Gradient]:
    """Log-density of the standard normal law: -(x^2 + ln 2 pi) / 2.

    Parameters
    ----------
    x : array_like
        Points.
    {common}
    Returns
    -------
    ndarray of x's shape, or float for a scalar x.
    """
    return _scalar_law(_c.comp_std_normal_logpdf_n, [("x", x)], out,
                       threads, grad, seed)


@overload
def zero_mean_normal(x: npt.ArrayLike, sigma: npt.ArrayLike, *,
                     out: Optional[Array] = ..., threads: Optional[int] = ...,
                     grad: Literal[False] = ...,
                     seed: None = ...) -> Value: ...
@overload
def zero_mean_normal(x: npt.ArrayLike, sigma: npt.ArrayLike, *,
                     out: Optional[Array] = ..., threads: Optional[int] = ...,
                     grad: Literal[True],
                     seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def zero_mean_normal(x: npt.ArrayLike, sigma: npt.ArrayLike, *,
                     out: Optional[Array] = None,
                     threads: Optional[int] = None, grad: bool = False,
                     seed: Optional[npt.ArrayLike] = None
                    ) -> Union[Value, Gradient]:
    """Log-density of N(0, sigma^2): the standard normal value at x / sigma,
    minus ln sigma.

    Parameters
    ----------
    x : array_like
        Points.
    sigma : array_like
        Standard deviations (not variances); sigma <= 0 gives NaN.
    {common}
    The arguments broadcast against each other; the result has their
    broadcast shape, or is a float when both are scalars.
    """
    return _scalar_law(_c.comp_zero_mean_normal_logpdf_n,
                       [("x", x), ("sigma", sigma)], out, threads, grad, seed)


@overload
def normal(x: npt.ArrayLike, mu: npt.ArrayLike, sigma: npt.ArrayLike, *,
           out: Optional[Array] = ..., threads: Optional[int] = ...,
           grad: Literal[False] = ..., seed: None = ...) -> Value: ...
@overload
def normal(x: npt.ArrayLike, mu: npt.ArrayLike, sigma: npt.ArrayLike, *,
           out: Optional[Array] = ..., threads: Optional[int] = ...,
           grad: Literal[True],
           seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def normal(x: npt.ArrayLike, mu: npt.ArrayLike, sigma: npt.ArrayLike, *,
           out: Optional[Array] = None, threads: Optional[int] = None,
           grad: bool = False,
           seed: Optional[npt.ArrayLike] = None) -> Union[Value, Gradient]:
    """Log-density of N(mu, sigma^2): the standard normal value at
    (x - mu) / sigma, minus ln sigma.

    Parameters
    ----------
    x : array_like
        Points.
    mu : array_like
        Means.
    sigma : array_like
        Standard deviations (not variances); sigma <= 0 gives NaN.
    {common}
    The arguments broadcast; the result has their broadcast shape, or is a
    float when all are scalars.
    """
    return _scalar_law(_c.comp_normal_logpdf_n,
                       [("x", x), ("mu", mu), ("sigma", sigma)], out,
                       threads, grad, seed)


@overload
def tr2sdnormal(x: npt.ArrayLike, mu: npt.ArrayLike, v: npt.ArrayLike,
                lo: npt.ArrayLike, hi: npt.ArrayLike, *,
                out: Optional[Array] = ..., threads: Optional[int] = ...,
                grad: Literal[False] = ..., seed: None = ...) -> Value: ...
@overload
def tr2sdnormal(x: npt.ArrayLike, mu: npt.ArrayLike, v: npt.ArrayLike,
                lo: npt.ArrayLike, hi: npt.ArrayLike, *,
                out: Optional[Array] = ..., threads: Optional[int] = ...,
                grad: Literal[True],
                seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def tr2sdnormal(x: npt.ArrayLike, mu: npt.ArrayLike, v: npt.ArrayLike,
                lo: npt.ArrayLike, hi: npt.ArrayLike, *,
                out: Optional[Array] = None, threads: Optional[int] = None,
                grad: bool = False,
                seed: Optional[npt.ArrayLike] = None
               ) -> Union[Value, Gradient]:
    """Log-density of the normal law with mean mu and VARIANCE v truncated to
    [lo, hi]:

        log phi(z) - log(Phi(z_hi) - Phi(z_lo)) - ln(v) / 2,

    with sigma = sqrt(v), z = (x - mu) / sigma and z_lo, z_hi likewise; phi
    and Phi are the standard normal density and distribution function.  The
    mass is formed accurately far out in one tail too.

    Parameters
    ----------
    x : array_like
        Points.  A point outside [lo, hi] still gets the formula's finite
        value, not -inf.
    mu : array_like
        Means.
    v : array_like
        Variances; v <= 0 gives NaN.
    lo, hi : array_like
        Bounds, either may be infinite; lo = hi gives +inf, lo > hi NaN.
    {common}
    The arguments broadcast; the result has their broadcast shape, or is a
    float when all are scalars.
    """
    return _scalar_law(_c.tr2sdnormal_logpdf_n,
                       [("x", x), ("mu", mu), ("v", v), ("lo", lo),
                        ("hi", hi)], out, threads, grad, seed)


@overload
def beta(x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike, *,
         out: Optional[Array] = ..., threads: Optional[int] = ...,
         grad: Literal[False] = ..., seed: None = ...) -> Value: ...
@overload
def beta(x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike, *,
         out: Optional[Array] = ..., threads: Optional[int] = ...,
         grad: Literal[True],
         seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def beta(x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike, *,
         out: Optional[Array] = None, threads: Optional[int] = None,
         grad: bool = False,
         seed: Optional[npt.ArrayLike] = None) -> Union[Value, Gradient]:
    """Log-density of the beta law on (0, 1):

        lgamma(a + b) - lgamma(a) - lgamma(b) + (a - 1) ln x
        + (b - 1) ln(1 - x).

    Parameters
    ----------
    x : array_like
        Points; outside [0, 1] the value is NaN.
    a, b : array_like
        Shapes.
    {common}
    The arguments broadcast; the result has their broadcast shape, or is a
    float when all are scalars.
    """
    return _scalar_law(_c.comp_beta_logpdf_n,
                       [("x", x), ("a", a), ("b", b)], out,
                       threads, grad, seed)


@overload
def gen_beta(x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike,
             lo: npt.ArrayLike, hi: npt.ArrayLike, *,
             out: Optional[Array] = ..., threads: Optional[int] = ...,
             grad: Literal[False] = ..., seed: None = ...) -> Value: ...
@overload
def gen_beta(x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike,
             lo: npt.ArrayLike, hi: npt.ArrayLike, *,
             out: Optional[Array] = ..., threads: Optional[int] = ...,
             grad: Literal[True],
             seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def gen_beta(x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike,
             lo: npt.ArrayLike, hi: npt.ArrayLike, *,
             out: Optional[Array] = None, threads: Optional[int] = None,
             grad: bool = False,
             seed: Optional[npt.ArrayLike] = None) -> Union[Value, Gradient]:
    """Log-density of the beta law stretched onto (lo, hi):

        lgamma(a + b) - lgamma(a) - lgamma(b) + (a - 1) ln(x - lo)
        + (b - 1) ln(hi - x) - (a + b - 1) ln(hi - lo),

    and -inf when hi - lo == 0.

    Parameters
    ----------
    x : array_like
        Points.
    a, b : array_like
        Shapes.
    lo, hi : array_like
        The interval's ends.
    {common}
    The arguments broadcast; the result has their broadcast shape, or is a
    float when all are scalars.
    """
    return _scalar_law(_c.comp_gen_beta_logpdf_n,
                       [("x", x), ("a", a), ("b", b), ("lo", lo),
                        ("hi", hi)], out, threads, grad, seed)


@overload
def gamma(x: npt.ArrayLike, alpha: npt.ArrayLike, beta: npt.ArrayLike, *,
          out: Optional[Array] = ..., threads: Optional[int] = ...,
          grad: Literal[False] = ..., seed: None = ...) -> Value: ...
@overload
def gamma(x: npt.ArrayLike, alpha: npt.ArrayLike, beta: npt.ArrayLike, *,
          out: Optional[Array] = ..., threads: Optional[int] = ...,
          grad: Literal[True],
          seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def gamma(x: npt.ArrayLike, alpha: npt.ArrayLike, beta: npt.ArrayLike, *,
          out: Optional[Array] = None, threads: Optional[int] = None,
          grad: bool = False,
          seed: Optional[npt.ArrayLike] = None) -> Union[Value, Gradient]:
    """Log-density of the gamma law with shape alpha and RATE beta:

        alpha ln beta - lgamma(alpha) + (alpha - 1) ln x - beta x.

    Parameters
    ----------
    x : array_like
        Points; x < 0 gives NaN.
    alpha : array_like
        Shapes.
    beta : array_like
        Rates (scipy's scale is 1 / beta).
    {common}
    The arguments broadcast; the result has their broadcast shape, or is a
    float when all are scalars.
    """
    return _scalar_law(_c.comp_gamma_logpdf_n,
                       [("x", x), ("alpha", alpha), ("beta", beta)], out,
                       threads, grad, seed)


@overload
def inv_gamma(x: npt.ArrayLike, alpha: npt.ArrayLike, beta: npt.ArrayLike, *,
              out: Optional[Array] = ..., threads: Optional[int] = ...,
              grad: Literal[False] = ..., seed: None = ...) -> Value: ...
@overload
def inv_gamma(x: npt.ArrayLike, alpha: npt.ArrayLike, beta: npt.ArrayLike, *,
              out: Optional[Array] = ..., threads: Optional[int] = ...,
              grad: Literal[True],
              seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def inv_gamma(x: npt.ArrayLike, alpha: npt.ArrayLike, beta: npt.ArrayLike, *,
              out: Optional[Array] = None, threads: Optional[int] = None,
              grad: bool = False,
              seed: Optional[npt.ArrayLike] = None) -> Union[Value, Gradient]:
    """Log-density of the inverse gamma law with shape alpha and SCALE beta:

        alpha ln beta - lgamma(alpha) - (alpha + 1) ln x - beta / x.

    Parameters
    ----------
    x : array_like
        Points; x < 0 gives NaN.
    alpha : array_like
        Shapes.
    beta : array_like
        Scales.
    {common}
    The arguments broadcast; the result has their broadcast shape, or is a
    float when all are scalars.
    """
    return _scalar_law(_c.comp_inv_gamma_logpdf_n,
                       [("x", x), ("alpha", alpha), ("beta", beta)], out,
                       threads, grad, seed)


def _vector_law(entry: Any, rows: Array, ldx: int, shape: Tuple[int, ...],
                parameters: Sequence[Any], out: Optional[Array],
                threads: Optional[int], k: int = 0,
                components: Optional[Array] = None, work: int = 0,
                shared: Optional[Sequence[Tuple[int, ...]]] = None,
                seed: Optional[npt.ArrayLike] = None,
                wanted: Sequence[bool] = ()) -> Any:
    """Evaluates entry over the n points rows, ldx doubles apart, one call
    per block of m points: entry(result, m, x, ldx, *parameters, [the
    block's component buffer,] [its work array]).  k is the number of
    columns of the component buffer (0 for none): the rows of the caller's
    (n, k) components, else one scratch block per thread, as is the work
    array of `work` columns.

    With `shared`, the shapes of the shared inputs' gradients in the
    order the entry takes them, it calls the gradient twin instead, which
    takes 2 * work columns of work, the block's seed, then x's cells and one
    array per shared input, and returns (value, (grad_x of rows' shape,
    *shared gradients)).  wanted says which of these it forms, in the same
    order, x first; the others get a null pointer and are None."""
    rows = _a.apart_from(out, rows)
    result = _a.result_array(out, shape)
    if shared is not None:
        entry = getattr(_c, entry.__name__ + "_grad")
        work *= 2
        seeds = _a.seed_array(seed, shape)
        seed_rows = None if seeds is None else seeds.reshape(-1)
        grad_x = np.empty(rows.shape) if wanted[0] else None
    own_cells = k if components is None else 0
    block = _blocks.vector_block(own_cells + work)
    blocks = -(-rows.shape[0] // block)
    partials = [] if shared is None else [
        np.empty((blocks, math.prod(cells))) if formed else None
        for cells, formed in zip(shared, wanted[1:])]
    address, x = result.ctypes.data, rows.ctypes.data
    arguments = [p.ctypes.data if isinstance(p, np.ndarray) else p
                 for p in parameters]
    d = rows.shape[1] if rows.ndim > 1 else 1

    rows_per_block = min(block, rows.shape[0])

    def scratch() -> Tuple[Optional[Array], Optional[Array]]:
        return (np.empty((rows_per_block, own_cells)) if own_cells else None,
                np.empty((rows_per_block, work)) if work else None)

    def evaluate(start: int, stop: int,
                 own: Tuple[Optional[Array], Optional[Array]]) -> None:
        cells, work_rows = own
        buffers = []
        if components is not None:
            buffers.append(components.ctypes.data + 8 * k * start)
        elif cells is not None:
            buffers.append(cells.ctypes.data)
        if work_rows is not None:
            buffers.append(work_rows.ctypes.data)
        if shared is not None:
            buffers.append(None if seed_rows is None
                           else seed_rows.ctypes.data + 8 * start)
            buffers.append(None if grad_x is None
                           else grad_x.ctypes.data + 8 * d * start)
            buffers += [None if array is None
                        else array[start // block].ctypes.data
                        for array in partials]
        entry(address + 8 * start, stop - start, x + 8 * ldx * start, ldx,
              *arguments, *buffers)

    _blocks.run(rows.shape[0], block, threads, evaluate, scratch)
    value = _a.returned(result, out)
    if shared is None:
        return value
    return value, (grad_x, *(None if array is None
                             else _a.block_sums(array).reshape(cells)
                             for array, cells in zip(partials, shared)))


def _reshaped(cells: Optional[Array], shape: Tuple[int, ...]) -> Any:
    """Gradient cells in the shape of their argument; None stays None."""
    return None if cells is None else cells.reshape(shape)


@_documented
def dirichlet(x: npt.ArrayLike, alpha: npt.ArrayLike, *,
              out: Optional[Array] = None, threads: Optional[int] = None,
              grad: bool = False, seed: Optional[npt.ArrayLike] = None
              ) -> Union[Value, Gradient]:
    """Log-density of the Dirichlet law with concentrations alpha:

        lgamma(sum_k alpha_k) - sum_k lgamma(alpha_k)
        + sum_k (alpha_k - 1) ln x_k.

    Parameters
    ----------
    x : array_like, shape (..., K)
        Points, one per row; they are not checked to lie on the simplex.
    alpha : array_like, shape (K,)
        Concentrations, shared by all points.
    {common}
    Returns
    -------
    ndarray of shape (...), or float for one point of shape (K,).
    """
    alpha = _a.vector("alpha", alpha, "the K concentrations")
    k = alpha.shape[0]
    if k == 0:
        raise ValueError("alpha: no concentrations; the Dirichlet law needs "
                         "at least one category")
    rows, ldx, shape = _a.points("x", x, k,
                                 f"points of the {k} categories of alpha")
    wanted = _a.wanted_gradients(grad, 2)
    if wanted is None:
        return _vector_law(_c.comp_dirichlet_logpdf_n, rows, ldx, shape,
                           [alpha, k], out, threads)
    value, (grad_x, grad_alpha) = _vector_law(
        _c.comp_dirichlet_logpdf_n, rows, ldx, shape, [alpha, k], out,
        threads, shared=[(k,)], seed=seed, wanted=wanted)
    return value, (_reshaped(grad_x, np.shape(x)), grad_alpha)


@_documented
def mult_normal(x: npt.ArrayLike, factor: npt.ArrayLike,
                mu: Optional[npt.ArrayLike] = None, lower: bool = True, *,
                out: Optional[Array] = None, threads: Optional[int] = None,
                grad: bool = False, seed: Optional[npt.ArrayLike] = None
                ) -> Union[Value, Gradient]:
    """Log-density of the d-dimensional normal law N(mu, Sigma):

        -(d/2) ln 2 pi - z^T z / 2 - sum_i ln f_ii,

    where z solves L z = x - mu for the lower Cholesky factor L of Sigma
    (or U^T z = x - mu for an upper one) and f_ii is the factor's diagonal.
    The covariance is never formed or inverted.

    Parameters
    ----------
    x : array_like, shape (..., d)
        Points, one per row.
    factor : array_like, shape (d, d)
        Cholesky factor of Sigma; only the triangle named by `lower` is
        read.  Its diagonal must be positive and finite, and a factor whose
        named triangle is zero off the diagonal while the other is not is
        refused as the other triangle's.
    mu : array_like, shape (d,), optional
        Mean; None for the zero-mean law.
    lower : bool
        True for a lower factor (Sigma = L L^T), False for an upper one
        (Sigma = U^T U; scipy.linalg.cholesky's default).
    {common}
    Returns
    -------
    ndarray of shape (...), or float for one point of shape (d,).
    """
    code = _a.triangle_code("lower", lower)
    factor = _a.cholesky_factors("factor", factor, 2, lower, "lower",
                                 "a square (d, d) Cholesky factor")
    d = factor.shape[0]
    rows, ldx, shape = _a.points("x", x, d,
                                 f"the dimension of the {d}x{d} factor")
    if mu is None:
        entry, parameters = _c.comp_mult_normal_zero_mean_logpdf_n, [factor]
    else:
        mu = _a.shaped("mu", mu, (d,), f"the mean of the {d}x{d} factor")
        entry, parameters = _c.comp_mult_normal_logpdf_n, [mu, factor]
    wanted = _a.wanted_gradients(grad, 3)
    if wanted is None:
        return _vector_law(entry, rows, ldx, shape, [*parameters, d, code],
                           out, threads, work=d)
    x_wanted, factor_wanted, mu_wanted = wanted
    value, (grad_x, *shared) = _vector_law(
        entry, rows, ldx, shape, [*parameters, d, code], out, threads,
        work=d, shared=[p.shape for p in parameters], seed=seed,
        wanted=[x_wanted, *([mu_wanted] if mu is not None else []),
                factor_wanted])
    grad_mu = None if mu is None else shared[0]
    return value, (_reshaped(grad_x, np.shape(x)), shared[-1], grad_mu)


def _wishart_pair(entry: Any, x_factor: npt.ArrayLike,
                  scale_factor: npt.ArrayLike, nu: float, x_lower: bool,
                  scale_lower: bool, out: Optional[Array], grad: bool,
                  seed: Optional[npt.ArrayLike]) -> Union[Value, Gradient]:
    x_code = _a.triangle_code("x_lower", x_lower)
    scale_code = _a.triangle_code("scale_lower", scale_lower)
    x_factor = _a.cholesky_factors("x_factor", x_factor, 2, x_lower,
                                   "x_lower", "a square (p, p) Cholesky "
                                   "factor")
    p = x_factor.shape[0]
    scale_factor = _a.cholesky_factors("scale_factor", scale_factor, 2,
                                       scale_lower, "scale_lower",
                                       f"a ({p}, {p}) Cholesky factor, the "
                                       "shape of x_factor")
    if scale_factor.shape != (p, p):
        raise ValueError(f"scale_factor: shape {scale_factor.shape}, "
                         f"expected ({p}, {p}), the shape of x_factor")
    nu = _a.real_scalar("nu", nu)
    if not (np.isfinite(nu) and nu > p - 1):
        raise ValueError(f"nu: {nu!r}; the law of {p}x{p} matrices needs "
                         f"finite degrees of freedom nu > {p - 1}")
    x_factor = _a.named_triangle(x_factor, x_lower)
    scale_factor = _a.named_triangle(scale_factor, scale_lower)
    result = _a.result_array(out, ())
    wanted = _a.wanted_gradients(grad, 3)
    if wanted is None:
        work = np.empty((p, p))
        entry(result.ctypes.data, x_factor.ctypes.data,
              scale_factor.ctypes.data, nu, p, x_code, scale_code,
              work.ctypes.data)
        return _a.returned(result, out)
    seeds = _a.seed_array(1.0 if seed is None else seed, ())
    grad_x, grad_scale, grad_nu = (
        np.empty(cells) if formed else None
        for cells, formed in zip([(p, p), (p, p), ()], wanted))
    work = np.empty((2, p, p))
    getattr(_c, entry.__name__ + "_grad")(
        result.ctypes.data, *(None if cells is None else cells.ctypes.data
                              for cells in (grad_x, grad_scale, grad_nu)),
        x_factor.ctypes.data, scale_factor.ctypes.data, nu, p, x_code,
        scale_code, work.ctypes.data)
    # The package zeroes each factor's other triangle before the call, so
    # the value does not depend on the caller's elements there.
    return _a.returned(result, out), (
        None if grad_x is None else seeds * _a.named_triangle(grad_x,
                                                              x_lower),
        None if grad_scale is None else seeds * _a.named_triangle(
            grad_scale, scale_lower),
        None if grad_nu is None else float(seeds * grad_nu))


def wishart(x_factor: npt.ArrayLike, scale_factor: npt.ArrayLike, nu: float,
            x_lower: bool = True, scale_lower: bool = True, *,
            out: Optional[Array] = None, grad: bool = False,
            seed: Optional[npt.ArrayLike] = None) -> Union[Value, Gradient]:
    """Log-density of the Wishart law W_p(S, nu) at one matrix X:

        (nu - p - 1)/2 ln|X| - tr(S^-1 X)/2 - (nu p / 2) ln 2 - (nu/2) ln|S|
        - ln Gamma_p(nu/2),

    with ln Gamma_p(nu/2) = p (p - 1)/4 ln pi + sum_{j=1..p} lgamma(nu/2 +
    (1 - j)/2).  The trace comes from one triangular solve, the
    determinants from the factors' diagonals.  There is no batch form: this
    calls the library's per-point entry point once.

    Parameters
    ----------
    x_factor : array_like, shape (p, p)
        Cholesky factor of X; only the triangle named by `x_lower` is read.
    scale_factor : array_like, shape (p, p)
        Cholesky factor of S; only the triangle named by `scale_lower` is
        read.
    nu : float
        Degrees of freedom, nu > p - 1.
    x_lower, scale_lower : bool
        True for a lower factor (M = L L^T), False for an upper one
        (M = U^T U), for each factor separately.
    out : ndarray, optional
        float64 array of shape () to fill and return.
    grad : bool
        Also return the gradient: (value, (d/dx_factor, d/dscale_factor,
        d/dnu)), each factor's other triangle 0.
    seed : float, optional
        With grad=True, the factor the gradient is multiplied by.

    Returns
    -------
    float, or the pair (value, grads) with grad=True
    """
    return _wishart_pair(_c.comp_wishart_logpdf, x_factor, scale_factor, nu,
                         x_lower, scale_lower, out, grad, seed)


def inv_wishart(x_factor: npt.ArrayLike, scale_factor: npt.ArrayLike,
                nu: float, x_lower: bool = True, scale_lower: bool = True, *,
                out: Optional[Array] = None, grad: bool = False,
                seed: Optional[npt.ArrayLike] = None
                ) -> Union[Value, Gradient]:
    """Log-density of the inverse Wishart law IW_p(Psi, nu) at one matrix X:

        (nu/2) ln|Psi| - (nu p / 2) ln 2 - ln Gamma_p(nu/2)
        - (nu + p + 1)/2 ln|X| - tr(Psi X^-1)/2.

    There is no batch form: this calls the library's per-point entry point
    once.

    Parameters
    ----------
    x_factor : array_like, shape (p, p)
        Cholesky factor of X; only the triangle named by `x_lower` is read.
    scale_factor : array_like, shape (p, p)
        Cholesky factor of Psi; only the triangle named by `scale_lower` is
        read.
    nu : float
        Degrees of freedom, nu > p - 1.
    x_lower, scale_lower : bool
        True for a lower factor, False for an upper one, for each factor.
    out : ndarray, optional
        float64 array of shape () to fill and return.
    grad : bool
        Also return the gradient: (value, (d/dx_factor, d/dscale_factor,
        d/dnu)), each factor's other triangle 0.
    seed : float, optional
        With grad=True, the factor the gradient is multiplied by.

    Returns
    -------
    float, or the pair (value, grads) with grad=True
    """
    return _wishart_pair(_c.comp_inv_wishart_logpdf, x_factor, scale_factor,
                         nu, x_lower, scale_lower, out, grad, seed)


def _components_array(components: bool, shape: Tuple[int, ...],
                      k: int) -> Optional[Array]:
    if not isinstance(components, (bool, np.bool_)):
        raise ValueError(f"components: {components!r}, expected True or "
                         "False")
    return np.empty(shape + (k,)) if components else None


@overload
def mixt_normal(x: npt.ArrayLike, w: npt.ArrayLike, sigma: npt.ArrayLike,
                mu: Optional[npt.ArrayLike] = ...,
                components: Literal[False] = ..., *,
                out: Optional[Array] = ...,
                threads: Optional[int] = ..., grad: Literal[False] = ...,
                seed: None = ...) -> Value: ...
@overload
def mixt_normal(x: npt.ArrayLike, w: npt.ArrayLike, sigma: npt.ArrayLike,
                mu: Optional[npt.ArrayLike] = ..., *,
                components: Literal[True], out: Optional[Array] = ...,
                threads: Optional[int] = ..., grad: Literal[False] = ...,
                seed: None = ...) -> Tuple[Value, Array]: ...
@overload
def mixt_normal(x: npt.ArrayLike, w: npt.ArrayLike, sigma: npt.ArrayLike,
                mu: Optional[npt.ArrayLike] = ...,
                components: bool = ..., *, out: Optional[Array] = ...,
                threads: Optional[int] = ..., grad: Literal[True],
                seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def mixt_normal(x: npt.ArrayLike, w: npt.ArrayLike, sigma: npt.ArrayLike,
                mu: Optional[npt.ArrayLike] = None, components: bool = False,
                *, out: Optional[Array] = None,
                threads: Optional[int] = None, grad: bool = False,
                seed: Optional[npt.ArrayLike] = None
                ) -> Union[Value, Tuple[Value, Array], Gradient]:
    """Log-density of a mixture of K univariate normals:

        log sum_k w_k N(x; mu_k, sigma_k^2),

    combined by a log-sum-exp.  The weights are used as given: unless they
    add up, in index order, to exactly 1.0, the package issues a
    LogpdfWarning and the library prints its diagnostic line on file
    descriptor 1 (see `normalize_weights`).

    Parameters
    ----------
    x : array_like
        Points, any shape.
    w : array_like, shape (K,)
        Weights, finite and non-negative, K >= 1.
    sigma : array_like, shape (K,)
        Standard deviations.
    mu : array_like, shape (K,), optional
        Means; None for zero-mean components.
    components : bool
        Also return the log-responsibility numerators
        log w_k + log N(x; mu_k, sigma_k^2).
    {common}
    Returns
    -------
    ndarray of x's shape, or float for a scalar x; with components=True a
    pair (value, components) with components of shape x.shape + (K,).
    """
    w = _a.weights("w", w)
    k = w.shape[0]
    sigma = _a.shaped("sigma", sigma, (k,), f"one per weight, {k} weights")
    means = () if mu is None else (
        _a.shaped("mu", mu, (k,), f"one per weight, {k} weights"),)
    entry = (_c.comp_mixt_zero_mean_normal_logpdf_n if mu is None
             else _c.comp_mixt_normal_logpdf_n)
    array = _a.real_array("x", x)
    shape = array.shape
    rows = np.ascontiguousarray(array.reshape(-1))
    cells = _components_array(components, shape, k)
    total = _a.ordered_sum(w)
    if total != 1.0:
        warnings.warn(f"w: the weights add up to {total!r}, not exactly 1.0, "
                      "so the library prints its diagnostic line on file "
                      "descriptor 1; logpdf.normalize_weights(w) gives "
                      "weights that add up to exactly 1.0", LogpdfWarning,
                      stacklevel=2)
    wanted = _a.wanted_gradients(grad, 4)
    if wanted is None:
        value = _vector_law(entry, rows, 1, shape, [k, w, *means, sigma],
                            out, threads, k=k, components=cells)
        return value if cells is None else (value, cells)
    x_wanted, w_wanted, sigma_wanted, mu_wanted = wanted
    value, (grad_x, grad_w, *shared) = _vector_law(
        entry, rows, 1, shape, [k, w, *means, sigma], out, threads, k=k,
        components=cells, shared=[(k,)] * (2 + len(means)), seed=seed,
        wanted=[x_wanted, w_wanted, *([mu_wanted] if means else []),
                sigma_wanted])
    grad_mu = shared[0] if means else None
    gradients = (float(grad_x[0]) if grad_x is not None and not shape
                 else _reshaped(grad_x, shape), grad_w, shared[-1], grad_mu)
    return (value if cells is None else (value, cells)), gradients


@overload
def mixt_mult_normal(x: npt.ArrayLike, w: npt.ArrayLike,
                     factors: npt.ArrayLike,
                     means: Optional[npt.ArrayLike] = ...,
                     lower: bool = ..., components: Literal[False] = ..., *,
                     out: Optional[Array] = ...,
                     threads: Optional[int] = ..., grad: Literal[False] = ...,
                     seed: None = ...) -> Value: ...
@overload
def mixt_mult_normal(x: npt.ArrayLike, w: npt.ArrayLike,
                     factors: npt.ArrayLike,
                     means: Optional[npt.ArrayLike] = ...,
                     lower: bool = ..., *, components: Literal[True],
                     out: Optional[Array] = ...,
                     threads: Optional[int] = ..., grad: Literal[False] = ...,
                     seed: None = ...) -> Tuple[Value, Array]: ...
@overload
def mixt_mult_normal(x: npt.ArrayLike, w: npt.ArrayLike,
                     factors: npt.ArrayLike,
                     means: Optional[npt.ArrayLike] = ...,
                     lower: bool = ..., components: bool = ..., *,
                     out: Optional[Array] = ...,
                     threads: Optional[int] = ..., grad: Literal[True],
                     seed: Optional[npt.ArrayLike] = ...) -> Gradient: ...
@_documented
def mixt_mult_normal(x: npt.ArrayLike, w: npt.ArrayLike,
                     factors: npt.ArrayLike,
                     means: Optional[npt.ArrayLike] = None,
                     lower: bool = True, components: bool = False, *,
                     out: Optional[Array] = None,
                     threads: Optional[int] = None, grad: bool = False,
                     seed: Optional[npt.ArrayLike] = None
                     ) -> Union[Value, Tuple[Value, Array], Gradient]:
    """Log-density of a mixture of K d-dimensional normals:

        log sum_k w_k N(x; mu_k, Sigma_k),

    each component as in `mult_normal`, combined by a log-sum-exp.  Weights
    that do not add up to 1 within K units in the last place shift every
    value by the log of their sum, and give a LogpdfWarning.

    Parameters
    ----------
    x : array_like, shape (..., d)
        Points, one per row.
    w : array_like, shape (K,)
        Weights, finite and non-negative, K >= 1.
    factors : array_like, shape (K, d, d)
        Cholesky factors of the K covariances, all lower or all upper, each
        checked as in `mult_normal`.
    means : array_like, shape (K, d), optional
        Component means; None for zero-mean components.
    lower : bool
        True for lower factors (Sigma = L L^T), False for upper ones.
    components : bool
        Also return the log-responsibility numerators
        log w_k + log N(x; mu_k, Sigma_k), the E-step's input.
    {common}
    Returns
    -------
    ndarray of shape (...), or float for one point of shape (d,); with
    components=True a pair (value, components) with components of shape
    (..., K).  Without components the package allocates no (n, K) array:
    it works in blocks of points.
    """
    code = _a.triangle_code("lower", lower)
    w = _a.weights("w", w)
    k = w.shape[0]
    factors = _a.cholesky_factors("factors", factors, 3, lower, "lower",
                                  f"({k}, d, d): one square Cholesky factor "
                                  "per weight")
    if factors.shape[0] != k:
        raise ValueError(f"factors: shape {factors.shape}, expected ({k}, d, "
                         "d): one square Cholesky factor per weight")
    d = factors.shape[1]
    rows, ldx, shape = _a.points("x", x, d,
                                 f"the dimension of the {d}x{d} factors")
    centres = () if means is None else (
        _a.shaped("means", means, (k, d),
                  f"one mean of dimension {d} per weight"),)
    entry = (_c.comp_mixt_zero_mean_mult_normal_logpdf_n if means is None
             else _c.comp_mixt_mult_normal_logpdf_n)
    cells = _components_array(components, shape, k)
    total = float(np.sum(w))
    if abs(total - 1.0) > k * np.finfo(np.float64).eps:
        warnings.warn(f"w: the weights add up to {total!r}, not 1, which "
                      f"adds ln({total!r}) to every value; "
                      "logpdf.normalize_weights(w) scales them to add up to "
                      "1", LogpdfWarning, stacklevel=2)
    parameters = [k, w, *centres, factors, d, code]
    wanted = _a.wanted_gradients(grad, 4)
    if wanted is None:
        value = _vector_law(entry, rows, ldx, shape, parameters, out,
                            threads, k=k, components=cells, work=d)
        return value if cells is None else (value, cells)
    x_wanted, w_wanted, factors_wanted, means_wanted = wanted
    value, (grad_x, grad_w, *shared) = _vector_law(
        entry, rows, ldx, shape, parameters, out, threads, k=k,
        components=cells, work=d,
        shared=[(k,), *(c.shape for c in centres), factors.shape], seed=seed,
        wanted=[x_wanted, w_wanted, *([means_wanted] if centres else []),
                factors_wanted])
    grad_means = shared[0] if centres else None
    gradients = (_reshaped(grad_x, np.shape(x)), grad_w, shared[-1],
                 grad_means)
    return (value if cells is None else (value, cells)), gradients


def _bits_of(value):
    """The bit pattern of a double, whose order is the order of the values
    for non-negative doubles."""
    return int(np.float64(value).view(np.uint64))


def _value_of(bits):
    return float(np.uint64(bits).view(np.float64))


_EPSILON = float(np.finfo(np.float64).eps)
_SMALLEST_POSITIVE = 5e-324


def _settle_on_one(w, m):
    """settle_on_one of examples/normalized_weights.c: moves w[m] so that
    the index-order sum is exactly 1.0 and says so, or leaves it as it was."""
    original = w[m]
    start = original + (1.0 - _a.ordered_sum(w))
    if start > 0.0:
        w[m] = start
        if _a.ordered_sum(w) == 1.0:
            return True
    reach = len(w) * _EPSILON
    low = _bits_of(max(start - reach, _SMALLEST_POSITIVE))
    high = _bits_of(max(start + reach, _SMALLEST_POSITIVE))
    w[m] = _value_of(high)
    if _a.ordered_sum(w) >= 1.0:
        while low < high:
            middle = low + (high - low) // 2
            w[m] = _value_of(middle)
            if _a.ordered_sum(w) >= 1.0:
                high = middle
            else:
                low = middle + 1
        w[m] = _value_of(low)
        if _a.ordered_sum(w) == 1.0:
            return True
    w[m] = original
    return False


def normalize_weights(w: npt.ArrayLike) -> Array:
    """Mixture weights w / sum(w), adjusted so that, added in index order as
    the univariate mixtures add them, they sum to exactly 1.0.

    The steps, and so the bits, are those of the C function in
    examples/normalized_weights.c, which docs/reference.md describes: the
    rounding residue goes into the largest weight, or, where no value of
    that weight gives exactly 1.0, into the next largest.  Zero weights stay
    zero and the others positive.

    Parameters
    ----------
    w : array_like, shape (K,)
        Non-negative finite weights, not all zero.

    Returns
    -------
    ndarray of shape (K,)
    """
    raw = _a.vector("w", w, "the K weights")
    if raw.size == 0 or not np.all(np.isfinite(raw)) or np.any(raw < 0) \
            or not np.any(raw > 0):
        raise ValueError("w: expected finite non-negative weights, not all "
                         "zero")
    scaled = (raw / raw.max()).tolist()
    total = _a.ordered_sum(scaled)
    w = [weight / total for weight in scaled]
    if _a.ordered_sum(w) != 1.0:
        candidates = sorted((j for j in range(len(w)) if w[j] > 0.0),
                            key=lambda j: (-w[j], j))
        if not any(_settle_on_one(w, m) for m in candidates):
            raise ArithmeticError("normalize_weights: no weight vector near "
                                  "w / sum(w) adds up to exactly 1.0")
    return np.array(w)
