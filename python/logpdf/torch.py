"""The package's laws on float64 CPU tensors, differentiable by
torch.autograd.

Each function is a torch.autograd.Function.  When autograd records and an
argument needs its gradient, forward makes the one grad=True call that
gives the value and the gradient of value.sum(), forming only the
gradients of the arguments that need one, and keeps them; without
autograd it makes the value call alone.  A backward whose incoming
gradient is one finite number c everywhere (value.sum(), handed as an
expanded tensor, -value.sum(), value.mean()) returns c times them: for
c = 1 the bits of the seeded call, for another c within a few ulps of
them (c times the compensated sum of the partials against the
compensated sum of c times each; and -0 where c < 0 meets a cell that is
+0 whatever the seed, such as a factor's unread triangle).  Any other
incoming gradient g, a weighted sum's, multiplies the kept cells of each
argument that has one cell per point by g, point by point: the library's
seeded cell is that same product, so the bits are the seeded call's.
The arguments summed over the points (a shared parameter, an argument
broadcast along some axis) get theirs from one seeded grad=True call,
made only when one of them needs a gradient.  The gradient is the
library's (per point for an argument of the value's shape, summed over
the axes an argument broadcast along, none for a Python number).
Arguments are tensors of dtype float64 on the CPU, or Python numbers; the
keyword arguments (lower, threads, ...) are those of the numpy function.
Importing logpdf does not import torch; importing logpdf.torch does.
"""
import math
from typing import Any, Optional, Sequence, Tuple

import numpy as np
import torch

import logpdf
from logpdf._arguments import Wanted as _Wanted

__all__ = ["std_normal", "zero_mean_normal", "normal", "tr2sdnormal", "beta",
           "gen_beta", "gamma", "inv_gamma", "dirichlet", "mult_normal",
           "wishart", "inv_wishart", "mixt_normal", "mixt_mult_normal"]


def _as_array(name: str, value: Any) -> Any:
    """A tensor as the numpy array sharing its memory; numbers and None as
    they are."""
    if not isinstance(value, torch.Tensor):
        return value
    if value.dtype != torch.float64 or value.device.type != "cpu":
        raise ValueError(f"{name}: a {value.dtype} tensor on {value.device}, "
                         "expected float64 on the CPU")
    return value.detach().numpy()


def _as_tensor(value: Any) -> torch.Tensor:
    """A result array as a tensor sharing its memory, a float as a 0-d
    tensor."""
    return torch.from_numpy(np.asarray(value, dtype=np.float64))


def _constant(seed: torch.Tensor) -> Optional[float]:
    """The value of every element of the incoming gradient when they are
    all the same finite number, else None.  value.sum().backward() hands
    an expanded tensor (every stride 0), known constant without reading
    it; another tensor is read through only when its first and last
    elements agree."""
    if seed.numel() == 0:
        return None
    flat = seed.detach().reshape(-1)
    first = float(flat[0])
    if not math.isfinite(first):
        return None
    if all(stride == 0 for stride in seed.stride()):
        return first
    if float(flat[-1]) != first or not bool(torch.all(flat == first)):
        return None
    return first


# The laws whose arguments broadcast against each other like numpy's: an
# argument of the value's shape gets one cell per point, seed[i] times its
# partial; one broadcast along an axis the sum of those products over the
# points.  (A value of one element has one number for its seed: a finite
# one is the constant case, and a NaN or infinite one gives the single
# product's NaN or infinity, which the library's sum of that one term
# keeps.)
_BROADCAST_LAWS = frozenset({"std_normal", "zero_mean_normal", "normal",
                             "tr2sdnormal", "beta", "gen_beta", "gamma",
                             "inv_gamma"})
# The laws whose points (the first argument) get, row by row, the point's
# seed times each unseeded cell.  Not mixt_mult_normal: its d/dx adds each
# component's seeded responsibility times that component's solve, whose
# sum is not the seed times the unseeded sum.
_SEEDED_POINTS = frozenset({"mult_normal", "dirichlet", "mixt_normal"})


def _per_point(law: str, arguments: Sequence[Any],
               shape: Tuple[int, ...]) -> Tuple[bool, ...]:
    """Whether each argument's seeded gradient is, cell by cell, the seed
    of its point times the unseeded cell: one product, so that a backward
    forms it from the kept gradient with the same bits."""
    if law in _BROADCAST_LAWS:
        return tuple(isinstance(value, torch.Tensor)
                     and tuple(value.shape) == shape for value in arguments)
    return tuple(position == 0 and law in _SEEDED_POINTS
                 for position in range(len(arguments)))


class _Law(torch.autograd.Function):
    """logpdf.<law>(*arguments, **keywords): arguments in the law's order,
    tensors, numbers or None; recording says whether autograd records."""

    @staticmethod
    def forward(ctx: Any, law: str, names: Sequence[str],
                keywords: dict, recording: bool,
                *arguments: Any) -> torch.Tensor:
        arrays = [_as_array(name, value)
                  for name, value in zip(names, arguments)]
        # The tensors are saved through autograd, which refuses a backward
        # after one of them was changed in place; the rest are kept as is.
        ctx.law, ctx.keywords = law, keywords
        ctx.tensor_positions = [i for i, value in enumerate(arguments)
                                if isinstance(value, torch.Tensor)]
        ctx.others = [None if isinstance(value, torch.Tensor) else value
                      for value in arguments]
        ctx.save_for_backward(*(arguments[i] for i in ctx.tensor_positions))
        ctx.wanted = _Wanted(ctx.needs_input_grad[4:])
        law_function = getattr(logpdf, law)
        if not (recording and any(ctx.wanted)):
            ctx.summed = None
            return _as_tensor(law_function(*arrays, **keywords))
        # The gradient of value.sum(), until a backward takes it.
        value, ctx.summed = law_function(*arrays, **keywords,
                                         grad=ctx.wanted)
        value = _as_tensor(value)
        ctx.per_point = _per_point(law, arguments, tuple(value.shape))
        return value

    @staticmethod
    def backward(ctx: Any, seed: torch.Tensor) -> Tuple[Any, ...]:
        saved = ctx.saved_tensors  # refused after an in-place change
        # The kept gradient is handed on once: the caller owns its arrays
        # from then on, and a second backward (retain_graph) makes the
        # seeded call.
        kept, ctx.summed = ctx.summed, None
        seeded_wanted = ctx.wanted
        grads: list = [None] * len(ctx.wanted)
        constant = None if kept is None else _constant(seed)
        if constant is not None:
            grads = [None if g is None else _as_tensor(
                g if constant == 1.0 else constant * g) for g in kept]
            seeded_wanted = ()
        elif kept is not None:
            point_seed = seed.detach()
            for position, (g, per_point) in enumerate(zip(kept,
                                                          ctx.per_point)):
                if g is None or not per_point:
                    continue
                cells = _as_tensor(g)  # the points' rows: one seed a row
                row_axes = (1,) * (cells.dim() - point_seed.dim())
                grads[position] = cells.mul_(
                    point_seed.reshape(point_seed.shape + row_axes))
            seeded_wanted = _Wanted(wanted and not per_point for wanted,
                                    per_point in zip(ctx.wanted,
                                                     ctx.per_point))
        if any(seeded_wanted):
            arrays = list(ctx.others)
            for position, tensor in zip(ctx.tensor_positions, saved):
                arrays[position] = tensor.detach().numpy()
            _, formed = getattr(logpdf, ctx.law)(
                *arrays, **ctx.keywords, grad=seeded_wanted,
                seed=seed.detach().to(torch.float64).numpy())
            for position, g in enumerate(formed):
                if g is not None:
                    grads[position] = _as_tensor(g)
        return (None, None, None, None) + tuple(grads)


def _apply(law: str, names: Sequence[str], arguments: Sequence[Any],
           **keywords: Any) -> torch.Tensor:
    return _Law.apply(law, tuple(names), keywords, torch.is_grad_enabled(),
                      *arguments)


def std_normal(x: Any, *, threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.std_normal on tensors."""
    return _apply("std_normal", ["x"], [x], threads=threads)


def zero_mean_normal(x: Any, sigma: Any, *,
                     threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.zero_mean_normal on tensors."""
    return _apply("zero_mean_normal", ["x", "sigma"], [x, sigma],
                  threads=threads)


def normal(x: Any, mu: Any, sigma: Any, *,
           threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.normal on tensors."""
    return _apply("normal", ["x", "mu", "sigma"], [x, mu, sigma],
                  threads=threads)


def tr2sdnormal(x: Any, mu: Any, v: Any, lo: Any, hi: Any, *,
                threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.tr2sdnormal on tensors."""
    return _apply("tr2sdnormal", ["x", "mu", "v", "lo", "hi"],
                  [x, mu, v, lo, hi], threads=threads)


def beta(x: Any, a: Any, b: Any, *,
         threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.beta on tensors."""
    return _apply("beta", ["x", "a", "b"], [x, a, b], threads=threads)


def gen_beta(x: Any, a: Any, b: Any, lo: Any, hi: Any, *,
             threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.gen_beta on tensors."""
    return _apply("gen_beta", ["x", "a", "b", "lo", "hi"], [x, a, b, lo, hi],
                  threads=threads)


def gamma(x: Any, alpha: Any, beta: Any, *,
          threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.gamma on tensors (beta the rate)."""
    return _apply("gamma", ["x", "alpha", "beta"], [x, alpha, beta],
                  threads=threads)


def inv_gamma(x: Any, alpha: Any, beta: Any, *,
              threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.inv_gamma on tensors (beta the scale)."""
    return _apply("inv_gamma", ["x", "alpha", "beta"], [x, alpha, beta],
                  threads=threads)


def dirichlet(x: Any, alpha: Any, *,
              threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.dirichlet on tensors: x (..., K), alpha (K,)."""
    return _apply("dirichlet", ["x", "alpha"], [x, alpha], threads=threads)


def mult_normal(x: Any, factor: Any, mu: Any = None, lower: bool = True, *,
                threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.mult_normal on tensors: x (..., d), factor (d, d), mu (d,) or
    None.  The factor's gradient is 0 in the triangle not read."""
    return _apply("mult_normal", ["x", "factor", "mu"], [x, factor, mu],
                  lower=lower, threads=threads)


def wishart(x_factor: Any, scale_factor: Any, nu: Any, x_lower: bool = True,
            scale_lower: bool = True) -> torch.Tensor:
    """logpdf.wishart on tensors: one matrix."""
    return _apply("wishart", ["x_factor", "scale_factor", "nu"],
                  [x_factor, scale_factor, nu], x_lower=x_lower,
                  scale_lower=scale_lower)


def inv_wishart(x_factor: Any, scale_factor: Any, nu: Any,
                x_lower: bool = True,
                scale_lower: bool = True) -> torch.Tensor:
    """logpdf.inv_wishart on tensors: one matrix."""
    return _apply("inv_wishart", ["x_factor", "scale_factor", "nu"],
                  [x_factor, scale_factor, nu], x_lower=x_lower,
                  scale_lower=scale_lower)


def mixt_normal(x: Any, w: Any, sigma: Any, mu: Any = None, *,
                threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.mixt_normal on tensors.  w's gradient is the plain partial
    N_j(x) / p(x): weights made by a softmax get theirs through it."""
    return _apply("mixt_normal", ["x", "w", "sigma", "mu"], [x, w, sigma, mu],
                  threads=threads)


def mixt_mult_normal(x: Any, w: Any, factors: Any, means: Any = None,
                     lower: bool = True, *,
                     threads: Optional[int] = None) -> torch.Tensor:
    """logpdf.mixt_mult_normal on tensors: x (..., d), w (K,), factors
    (K, d, d), means (K, d) or None."""
    return _apply("mixt_mult_normal", ["x", "w", "factors", "means"],
                  [x, w, factors, means], lower=lower, threads=threads)
