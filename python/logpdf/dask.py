"""The package's laws on dask arrays, lazily: each function checks the
shared parameters here, at once, then returns a dask array whose every
block is one call of the numpy function on one block of points, with the
parameters sent whole to every block.

- Scalar laws broadcast x and their parameters (numbers, numpy or dask
  arrays) like the numpy functions; the result is chunked like the
  broadcast arguments.
- Vector laws take x of shape (..., d) chunked over the points only (a
  chunked last axis is joined into one) and return shape (...).
- Each block is evaluated with threads=1 unless told otherwise: the Dask
  workers' threads and processes are the parallelism.
- The Wishart pair, which takes one matrix, and the component buffers
  (components=True) have no dask form.
- total_and_gradient gives the total log-likelihood of the points and its
  gradient with respect to the shared parameters, the blocks' sums added
  as a tree.

Every worker needs the package with its library; one that lacks them fails
its tasks with an ImportError naming its host, which compute() raises.
"""
import inspect
from typing import Any, Callable, Optional

import cloudpickle
import dask
import dask.array as da
import numpy as np
import numpy.typing as npt

import logpdf
from . import _dask_task

cloudpickle.register_pickle_by_value(_dask_task)


class _ByValue:
    """A task function of _dask_task, pickled as cloudpickle's by-value
    copy: a worker rebuilds it with cloudpickle alone, not importing
    logpdf, however Dask packs the graph."""

    def __init__(self, function: Callable[..., Any]) -> None:
        self.function = function
        self.__name__ = "logpdf"  # Dask's keys: logpdf-<hash>

    def __call__(self, *arguments: Any, **keywords: Any) -> Any:
        return self.function(*arguments, **keywords)

    def __reduce__(self) -> Any:
        return cloudpickle.loads, (cloudpickle.dumps(self.function),)


_evaluate = _ByValue(_dask_task.evaluate)
_block_total = _ByValue(_dask_task.total_and_gradient)
_added = _ByValue(_dask_task.added)

__all__ = ["std_normal", "zero_mean_normal", "normal", "tr2sdnormal", "beta",
           "gen_beta", "gamma", "inv_gamma", "dirichlet", "mult_normal",
           "mixt_normal", "mixt_mult_normal", "total_and_gradient"]


def _scalar_law(law: str, *values: Any, threads: Optional[int]) -> da.Array:
    arrays = da.broadcast_arrays(*(da.asarray(v) for v in values))
    sample = [np.zeros((1,) * array.ndim, dtype=array.dtype)
              for array in arrays]
    getattr(logpdf, law)(*sample)  # refuses what the numpy law refuses
    ndim = arrays[0].ndim
    return da.map_blocks(_evaluate, *arrays, law=law,
                         dtype=np.float64, meta=np.empty((0,) * ndim),
                         threads=threads)


def _vector_law(law: str, x: Any, d: int, *parameters: Any,
                threads: Optional[int], **keywords: Any) -> da.Array:
    """x's points of dimension d, the law's own checks run on no points
    first so that bad parameters raise here."""
    points = da.asarray(x)
    if points.ndim == 0 or points.shape[-1] != d:
        raise ValueError(f"x: shape {points.shape}, expected (..., {d})")
    getattr(logpdf, law)(np.empty((0, d)), *parameters, **keywords)
    last = points.ndim - 1
    points = points.rechunk({last: -1}).astype(np.float64)
    return points.map_blocks(_evaluate, *parameters, law=law,
                             drop_axis=last, dtype=np.float64,
                             meta=np.empty((0,) * last), threads=threads,
                             **keywords)


def _scalar_function(law: str) -> Callable[..., da.Array]:
    """The dask form of the scalar law logpdf.<law>: the same positional
    arguments, and threads=."""
    def function(*values: npt.ArrayLike,
                 threads: Optional[int] = 1) -> da.Array:
        return _scalar_law(law, *values, threads=threads)

    function.__name__ = function.__qualname__ = law
    names = [name for name, parameter in
             inspect.signature(getattr(logpdf, law)).parameters.items()
             if parameter.kind is parameter.POSITIONAL_OR_KEYWORD]
    function.__doc__ = (f"logpdf.{law}({', '.join(names)}) on dask arrays: "
                        "the arguments, numbers, numpy or dask arrays, "
                        "broadcast.")
    return function


std_normal = _scalar_function("std_normal")
zero_mean_normal = _scalar_function("zero_mean_normal")
normal = _scalar_function("normal")
tr2sdnormal = _scalar_function("tr2sdnormal")
beta = _scalar_function("beta")
gen_beta = _scalar_function("gen_beta")
gamma = _scalar_function("gamma")
inv_gamma = _scalar_function("inv_gamma")


def dirichlet(x: npt.ArrayLike, alpha: npt.ArrayLike, *,
              threads: Optional[int] = 1) -> da.Array:
    """logpdf.dirichlet on dask arrays of points (..., K)."""
    alpha = np.asarray(alpha)
    return _vector_law("dirichlet", x, alpha.shape[-1] if alpha.ndim else 0,
                       alpha, threads=threads)


def mult_normal(x: npt.ArrayLike, factor: npt.ArrayLike,
                mu: Optional[npt.ArrayLike] = None, lower: bool = True, *,
                threads: Optional[int] = 1) -> da.Array:
    """logpdf.mult_normal on dask arrays of points (..., d)."""
    factor = np.asarray(factor)
    return _vector_law("mult_normal", x, factor.shape[-1] if factor.ndim
                       else 0, factor, mu, lower, threads=threads)


def mixt_normal(x: npt.ArrayLike, w: npt.ArrayLike, sigma: npt.ArrayLike,
                mu: Optional[npt.ArrayLike] = None, *,
                threads: Optional[int] = 1) -> da.Array:
    """logpdf.mixt_normal on dask arrays of points of any shape."""
    points = da.asarray(x)
    logpdf.mixt_normal(np.empty(0), w, sigma, mu)  # the checks, the warning
    return points.astype(np.float64).map_blocks(
        _evaluate, w, sigma, mu, law="mixt_normal", dtype=np.float64,
        meta=np.empty((0,) * points.ndim), threads=threads)


def mixt_mult_normal(x: npt.ArrayLike, w: npt.ArrayLike,
                     factors: npt.ArrayLike,
                     means: Optional[npt.ArrayLike] = None,
                     lower: bool = True, *,
                     threads: Optional[int] = 1) -> da.Array:
    """logpdf.mixt_mult_normal on dask arrays of points (..., d)."""
    factors = np.asarray(factors)
    return _vector_law("mixt_mult_normal", x, factors.shape[-1]
                       if factors.ndim else 0, w, factors, means, lower,
                       threads=threads)


def total_and_gradient(law: str, x: npt.ArrayLike, *parameters: Any,
                       split_every: int = 8, threads: Optional[int] = 1,
                       **keywords: Any) -> Any:
    """The sum over the points x of logpdf.<law>(x, *parameters,
    **keywords) and its gradient with respect to the parameters, lazily:
    a dask Delayed whose compute() gives (total, grads), grads one array
    (or float) per parameter in argument order, None for one left out.

    The parameters are shared by every point (numbers or numpy arrays, sent
    whole to every block): the mixtures' weights, factors and means, a
    normal's mu and sigma.  Each block of points makes one grad=True call
    of the numpy function, which forms no gradient of the points, its
    values summed exactly; the blocks' totals
    and gradients are then added in a tree, split_every at a time.  x is
    chunked over the points only for the vector laws (a chunked last axis
    is joined into one)."""
    points = da.asarray(x).astype(np.float64)
    # The law's own checks, on no points, so that bad parameters raise here.
    getattr(logpdf, law)(np.empty((0,) + points.shape[1:]), *parameters,
                         **keywords)
    if law in ("dirichlet", "mult_normal", "mixt_mult_normal"):
        points = points.rechunk({points.ndim - 1: -1})
    parts = [dask.delayed(_block_total)(block, *parameters, law=law,
                                        threads=threads, **keywords)
             for block in points.to_delayed().ravel()]
    while len(parts) > 1:
        parts = [dask.delayed(_added)(*parts[i:i + split_every])
                 for i in range(0, len(parts), split_every)]
    return parts[0]
