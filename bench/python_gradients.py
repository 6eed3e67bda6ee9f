#!/usr/bin/python3
"""Forward plus backward: the value of a loss made from log_prob and its
gradient with respect to every argument, on the same float64 arrays:
- logpdf.torch: the law's autograd Function;
- torch: torch.distributions' log_prob and autograd, validate_args=False,
  the figure the ratios divide: the library checks no points either;
- torch checked: the same with torch's default validate_args=True, which
  reads every point and parameter against the law's support first;
- numpy: logpdf.<law>(..., grad=True), no tape at all;
- floor: the library's value batch alone, logpdf.<law>(..., out=, threads=)
  into an array made once, no gradient: no route that returns the value
  can beat it, since the value's bits (its libm calls) are fixed.
The univariate laws come twice: "per point", every argument an array of
n points, and "shared", x per point and the law's parameters scalars (0-d
arrays), the case of a fit or a sampler, whose shared gradients are sums
over the points.
Two losses: "sum", the log-likelihood log_prob.sum() (numpy: no seed), and
"seeded", (seed * log_prob).sum() with a seed of the value's shape (numpy:
seed=).  Every argument requires its gradient in both autograd routes; the
leaf tensors are made once, outside the timed calls, each of which sets
their .grad to None first.  Each at 1 and at 8 threads: threads= for
logpdf, torch.set_num_threads for torch, and the OpenBLAS that both load
(the d = 32 normal's triangular solves) set to torch's count for torch and
to 1 for logpdf, whose own threads are the parallelism.  The routes take
turns within every repeat; the figure is the median of --repeats, in ms,
each timed call after a pause of 0.1 s (so that the threads the last route
left spinning do not slow the next), and the ratios are torch's time over
the others' (and torch's over the floor's).  The two autograd routes' gradients are checked against each
other before anything is timed.  Prints a markdown table.

    /usr/bin/python3 bench/python_gradients.py [--repeats R] [--scale S]

--scale multiplies every n (0.1 for a quick look).
"""
import argparse
import ctypes
import statistics
import time

import numpy as np
import torch
import torch.distributions as dist

import logpdf
import logpdf.torch as lt

# The CBLAS torch links to, Debian's libblas.so.3 alternative, which logpdf
# loads too unless LOGPDF_BLAS names another.
_BLAS = ctypes.CDLL("libblas.so.3")


def blas_threads(count):
    """Sets OpenBLAS's thread count; other CBLASes have no threads."""
    if hasattr(_BLAS, "openblas_set_num_threads"):
        _BLAS.openblas_set_num_threads(count)


def factors(rng, k, d):
    f = np.tril(rng.normal(0.0, 0.3, (k, d, d)), -1)
    f[:, np.arange(d), np.arange(d)] = rng.uniform(0.5, 2.0, (k, d))
    return f


def cases(scale):
    """(name, numpy arrays, logpdf.torch call, torch.distributions call
    taking validate_args, numpy call taking the seed, numpy value call
    taking the output array)."""
    rng = np.random.default_rng(5)
    n1, n2 = int(1e6 * scale), int(2e5 * scale)
    univariate = [
        ("normal", "per point", dist.Normal,
         [rng.normal(0, 1, n1), rng.normal(0, 1, n1),
          rng.uniform(0.5, 2, n1)]),
        ("normal", "shared", dist.Normal,
         [rng.normal(0.3, 1.5, n1), np.array(0.3), np.array(1.5)]),
        ("gamma", "per point", dist.Gamma,
         [rng.uniform(0.1, 5, n1), rng.uniform(0.5, 5, n1),
          rng.uniform(0.5, 2, n1)]),
        ("gamma", "shared", dist.Gamma,
         [rng.gamma(2.5, 1 / 1.5, n1), np.array(2.5), np.array(1.5)]),
    ]
    for law, parameters, peer, arrays in univariate:
        yield ("%s n=%.0e %s" % (law, n1, parameters), arrays,
               lambda t, x, a, b, law=law: getattr(lt, law)(x, a, b,
                                                            threads=t),
               lambda check, x, a, b, peer=peer: peer(
                   a, b, validate_args=check).log_prob(x),
               lambda t, e, x, a, b, law=law: getattr(logpdf, law)(
                   x, a, b, threads=t, grad=True, seed=e),
               lambda t, out, x, a, b, law=law: getattr(logpdf, law)(
                   x, a, b, threads=t, out=out))
    for d in (2, 8, 32):
        yield ("mult_normal d=%d n=%.0e" % (d, n2),
               [rng.normal(0, 1, (n2, d)), rng.normal(0, 1, d),
                factors(rng, 1, d)[0]],
               lambda t, x, m, f: lt.mult_normal(x, f, m, threads=t),
               lambda check, x, m, f: dist.MultivariateNormal(
                   m, scale_tril=f, validate_args=check).log_prob(x),
               lambda t, e, x, m, f: logpdf.mult_normal(
                   x, f, m, threads=t, grad=True, seed=e),
               lambda t, out, x, m, f: logpdf.mult_normal(
                   x, f, m, threads=t, out=out))
    for d, k in ((2, 3), (8, 8)):
        w = logpdf.normalize_weights(rng.uniform(0.5, 1, k))
        yield ("mixt_mult_normal d=%d K=%d n=%.0e" % (d, k, n2),
               [rng.normal(0, 2, (n2, d)), w, rng.normal(0, 1, (k, d)),
                factors(rng, k, d)],
               lambda t, x, w, m, f: lt.mixt_mult_normal(x, w, f, m,
                                                         threads=t),
               lambda check, x, w, m, f: dist.MixtureSameFamily(
                   dist.Categorical(probs=w, validate_args=check),
                   dist.MultivariateNormal(m, scale_tril=f,
                                           validate_args=check),
                   validate_args=check).log_prob(x),
               lambda t, e, x, w, m, f: logpdf.mixt_mult_normal(
                   x, w, f, m, threads=t, grad=True, seed=e),
               lambda t, out, x, w, m, f: logpdf.mixt_mult_normal(
                   x, w, f, m, threads=t, out=out))


def autograd_route(function, leaves, seed):
    """Forward and backward through function on the leaf tensors, of the
    sum of its values or, with a seed, of their seeded sum; returns the
    gradients."""
    for leaf in leaves:
        leaf.grad = None
    value = function(*leaves)
    (value if seed is None else seed * value).sum().backward()
    return [leaf.grad for leaf in leaves]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--scale", type=float, default=1.0)
    options = parser.parse_args()
    print("| case | loss | threads | logpdf.torch | torch | torch checked "
          "| grad=True | floor | torch / logpdf.torch | torch / grad=True "
          "| torch / floor |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, arrays, ours, theirs, plain, value in cases(options.scale):
        n = arrays[0].shape[0]
        value_out = np.empty(n)
        seed_array = np.random.default_rng(1).uniform(0.5, 1.5, n)
        for loss, seed in (("sum", None), ("seeded", seed_array)):
            torch_seed = None if seed is None else torch.from_numpy(seed)
            for threads in (1, 8):
                torch.set_num_threads(threads)
                leaves = {route: [torch.tensor(a, requires_grad=True)
                                  for a in arrays]
                          for route in ("logpdf.torch", "torch",
                                        "torch checked")}

                def ours_now(*a):
                    blas_threads(1)
                    return ours(threads, *a)

                def theirs_now(check):
                    def call(*a):
                        blas_threads(threads)
                        return theirs(check, *a)
                    return call

                def plain_now():
                    blas_threads(1)
                    return plain(threads, seed, *arrays)[1]

                def floor_now():
                    blas_threads(1)
                    return value(threads, value_out, *arrays)

                routes = {
                    "logpdf.torch": lambda: autograd_route(
                        ours_now, leaves["logpdf.torch"], torch_seed),
                    # Categorical(probs=w) normalises w, which adds the
                    # projection onto sum(w) = 1 to its gradient: compared
                    # below without w.
                    "torch": lambda: autograd_route(
                        theirs_now(False), leaves["torch"], torch_seed),
                    "torch checked": lambda: autograd_route(
                        theirs_now(True), leaves["torch checked"],
                        torch_seed),
                    "numpy": plain_now,
                    "floor": floor_now,
                }
                checked = [[g.numpy() for g in routes[route]()]
                           for route in ("logpdf.torch", "torch")]
                for index, (a, b) in enumerate(zip(*checked)):
                    if "mixt" in name and index == 1:
                        continue
                    assert np.allclose(a, b, rtol=1e-9, atol=1e-9 * np.abs(
                        b).max()), (name, loss, index)
                times = {route: [] for route in routes}
                for _ in range(options.repeats):
                    for route, call in routes.items():
                        time.sleep(0.1)  # threads the last route left
                        start = time.perf_counter()
                        call()
                        times[route].append(time.perf_counter() - start)
                ms = {route: 1e3 * statistics.median(t)
                      for route, t in times.items()}
                print(f"| {name} | {loss} | {threads} | "
                      f"{ms['logpdf.torch']:.1f} | {ms['torch']:.1f} | "
                      f"{ms['torch checked']:.1f} | {ms['numpy']:.1f} | "
                      f"{ms['floor']:.1f} | "
                      f"{ms['torch'] / ms['logpdf.torch']:.1f} | "
                      f"{ms['torch'] / ms['numpy']:.1f} | "
                      f"{ms['torch'] / ms['floor']:.1f} |", flush=True)


if __name__ == "__main__":
    main()
