#!/usr/bin/python3
"""Reference gradients of the univariate log-densities and the univariate
normal mixtures.

Writes gradients_univariate.h beside this script.  Each row holds a law's
inputs, its exact partial derivatives g (the analytic partials, evaluated
with mpmath at 400 digits so that the huge shapes' cancelling terms keep 50
digits, rounded to doubles) and each cell's accuracy bound

    max(1e-13 * max(1, |g|), the change in g when each input moves by 8 ulps)

the second term summed over the inputs, each moved up and down.  Every
analytic gradient is cross-checked here against a central difference of
the value in mpmath (at 800 digits with a relative step of 1e-200), to 1e-20 of the largest
of 1 and the row's |g|.
The random rows come from a seeded generator:

    /usr/bin/python3 tests/reference/gradients_univariate.py

gradient_accuracy(lib) measures the built library's gradients against the
same rows, for the README's accuracy table.
"""
import ctypes
import math
import random

import mpmath as mp

from tables import literal, row, write_header

mp.mp.dps = 400
DBL_MAX = 1.7976931348623157e308
ABSOLUTE = mp.mpf("1e-13")
SQRT2 = mp.sqrt(2)


def npdf(z):
    return mp.mpf(0) if mp.isinf(z) else mp.exp(-z * z / 2) / mp.sqrt(2 * mp.pi)


# ---- Laws: value and analytic gradient, both of mpf inputs. -------------


def std_normal(x):
    return -(x * x + mp.log(2 * mp.pi)) / 2


def std_normal_grad(x):
    return [-x]


def zero_mean(x, s):
    return std_normal(x / s) - mp.log(s)


def zero_mean_grad(x, s):
    z = x / s
    return [-z / s, (z * z - 1) / s]


def normal(x, mu, s):
    return std_normal((x - mu) / s) - mp.log(s)


def normal_grad(x, mu, s):
    z = (x - mu) / s
    return [-z / s, z / s, (z * z - 1) / s]


# Beyond this standardised bound a tail's mass comes from the asymptotic
# series of Mills' ratio, which erfc's own evaluation there cannot match.
FAR_TAIL = mp.mpf("1e30")


def mills_ratio(t):
    """Q(t) / phi(t) for t > FAR_TAIL: (1/t) sum_k (-1)^k (2k - 1)!! / t^2k,
    summed to the working precision (its terms fall by 1e-60 each)."""
    total, term, k = mp.mpf(0), 1 / t, 0
    while abs(term) > abs(total) * mp.mpf(10) ** -(mp.mp.dps + 10):
        total += term
        k += 1
        term *= -(2 * k - 1) / (t * t)
    return total


def far_tail_mass(a, b):
    """The mass on [a, b], FAR_TAIL < a < b <= inf."""
    far = 0 if mp.isinf(b) else mp.exp(-(b - a) * (b + a) / 2) * mills_ratio(b)
    return npdf(a) * (mills_ratio(a) - far)


def mass(zlo, zhi):
    if zlo > FAR_TAIL:
        return far_tail_mass(zlo, zhi)
    if zhi < -FAR_TAIL:
        return far_tail_mass(-zhi, -zlo)
    if zlo > 0:
        return (mp.erfc(zlo / SQRT2) - mp.erfc(zhi / SQRT2)) / 2
    if zhi < 0:
        return (mp.erfc(-zhi / SQRT2) - mp.erfc(-zlo / SQRT2)) / 2
    return (mp.erf(zhi / SQRT2) - mp.erf(zlo / SQRT2)) / 2


def truncated(x, mu, v, lo, hi):
    s = mp.sqrt(v)
    return std_normal((x - mu) / s) - mp.log(mass((lo - mu) / s, (hi - mu) / s)) - mp.log(v) / 2


def truncated_grad(x, mu, v, lo, hi):
    s = mp.sqrt(v)
    z, zlo, zhi = (x - mu) / s, (lo - mu) / s, (hi - mu) / s
    m = mass(zlo, zhi)
    r_lo, r_hi = npdf(zlo) / m, npdf(zhi) / m
    b_lo = 0 if mp.isinf(zlo) else zlo * r_lo
    b_hi = 0 if mp.isinf(zhi) else zhi * r_hi
    return [-z / s, (z + r_hi - r_lo) / s, (z * z - 1 + b_hi - b_lo) / (2 * v),
            r_lo / s, -r_hi / s]


def beta(x, a, b):
    return (mp.loggamma(a + b) - mp.loggamma(a) - mp.loggamma(b)
            + (a - 1) * mp.log(x) + (b - 1) * mp.log(1 - x))


def beta_grad(x, a, b):
    return [(a - 1) / x - (b - 1) / (1 - x),
            mp.digamma(a + b) - mp.digamma(a) + mp.log(x),
            mp.digamma(a + b) - mp.digamma(b) + mp.log(1 - x)]


def gen_beta(x, a, b, lo, hi):
    return (mp.loggamma(a + b) - mp.loggamma(a) - mp.loggamma(b) + (a - 1) * mp.log(x - lo)
            + (b - 1) * mp.log(hi - x) - (a + b - 1) * mp.log(hi - lo))


def gen_beta_grad(x, a, b, lo, hi):
    w = hi - lo
    return [(a - 1) / (x - lo) - (b - 1) / (hi - x),
            mp.digamma(a + b) - mp.digamma(a) + mp.log((x - lo) / w),
            mp.digamma(a + b) - mp.digamma(b) + mp.log((hi - x) / w),
            -(a - 1) / (x - lo) + (a + b - 1) / w,
            (b - 1) / (hi - x) - (a + b - 1) / w]


def gamma(x, a, b):
    return a * mp.log(b) - mp.loggamma(a) + (a - 1) * mp.log(x) - b * x


def gamma_grad(x, a, b):
    return [(a - 1) / x - b, mp.log(b * x) - mp.digamma(a), a / b - x]


def inv_gamma(x, a, b):
    return a * mp.log(b) - mp.loggamma(a) - (a + 1) * mp.log(x) - b / x


def inv_gamma_grad(x, a, b):
    return [-(a + 1) / x + b / (x * x), mp.log(b / x) - mp.digamma(a), a / b - 1 / x]


# Mixtures of K = 3: inputs x, w[3], mu[3], sigma[3] (mu all 0 in the
# zero-mean form, which has no mu inputs).
K = 3


def mixture_parts(x, w, mu, s):
    return [w[j] * mp.exp(normal(x, mu[j], s[j])) for j in range(K)]


def mixture(x, *p):
    w, mu, s = p[0:K], p[K:2 * K], p[2 * K:3 * K]
    return mp.log(mp.fsum(mixture_parts(x, w, mu, s)))


def mixture_grad(x, *p):
    w, mu, s = p[0:K], p[K:2 * K], p[2 * K:3 * K]
    parts = mixture_parts(x, w, mu, s)
    total = mp.fsum(parts)
    r = [part / total for part in parts]
    z = [(x - mu[j]) / s[j] for j in range(K)]
    gx = -mp.fsum(r[j] * z[j] / s[j] for j in range(K))
    gw = [mp.exp(normal(x, mu[j], s[j])) / total for j in range(K)]
    gmu = [r[j] * z[j] / s[j] for j in range(K)]
    gs = [r[j] * (z[j] * z[j] - 1) / s[j] for j in range(K)]
    return [gx] + gw + gmu + gs


def zero_mean_mixture(x, *p):
    return mixture(x, *p[0:K], 0, 0, 0, *p[K:2 * K])


def zero_mean_mixture_grad(x, *p):
    g = mixture_grad(x, *p[0:K], 0, 0, 0, *p[K:2 * K])
    return g[0:1 + K] + g[1 + 2 * K:]


# ---- Rows. -----------------------------------------------------------------


def moved(value, ulps):
    if math.isinf(value) or value == 0.0:
        return mp.mpf(value)
    return mp.mpf(value) + ulps * mp.mpf(math.ulp(value))


def numerical(f, args, i):
    with mp.workdps(800):
        a = args[i]
        h = (abs(a) if a != 0 else mp.mpf(1)) * mp.mpf("1e-200")
        up = list(args)
        down = list(args)
        up[i] = a + h
        down[i] = a - h
        return (f(*up) - f(*down)) / (2 * h)


def reference_row(f, grad, inputs):
    args = [mp.mpf(v) for v in inputs]
    g = grad(*args)
    scale = max([mp.mpf(1)] + [abs(c) for c in g])
    for i, a in enumerate(args):
        if mp.isinf(a):
            continue
        # Cell i is the partial with respect to input i.
        d = numerical(f, args, i)
        assert abs(d - g[i]) <= mp.mpf("1e-20") * scale, (f.__name__, inputs, i)
    perturbation = [mp.mpf(0)] * len(g)
    for i, value in enumerate(inputs):
        for ulps in (8, -8):
            shifted = list(args)
            shifted[i] = moved(value, ulps)
            gs = grad(*shifted)
            for c in range(len(g)):
                if mp.isinf(gs[c]) or mp.isinf(g[c]):
                    continue
                perturbation[c] += abs(gs[c] - g[c]) / 2
    tolerance = [max(ABSOLUTE * max(1, abs(g[c])), 2 * perturbation[c]) for c in range(len(g))]
    return list(inputs) + list(g) + tolerance


def random_rows(rng, count, draw):
    return [draw(rng) for _ in range(count)]


def cases():
    rng = random.Random(20270102)
    u = rng.uniform
    laws = {}
    laws["std_normal"] = (std_normal, std_normal_grad, 1,
                          [(0.0,), (1.3,), (-2.5,), (-1.5e154,), (1e-300,)]
                          + random_rows(rng, 8, lambda r: (u(-10, 10),)))
    laws["zero_mean_normal"] = (zero_mean, zero_mean_grad, 2,
                                [(-0.7, 1.9), (3e154, 2.0), (1e-300, 1e-300), (1e300, 1e150),
                                 (1.0, 1.0), (0.0, 4.0)]
                                + random_rows(rng, 8, lambda r: (u(-10, 10), u(0.1, 5))))
    laws["normal"] = (normal, normal_grad, 3,
                      [(2.2, -0.4, 0.6), (1.7e308, -1.7e308, 1e308), (1e6 + 1, 1e6, 1e-3),
                       (0.0, 0.0, 1.0)]
                      + random_rows(rng, 8, lambda r: (u(-10, 10), u(-5, 5), u(0.1, 5))))
    laws["truncated_normal"] = (truncated, truncated_grad, 5, [
        (0.3, 0.1, 2.0, -1.0, 1.5), (1.0, 0.0, 1.0, 0.0, math.inf),
        (1.0, 0.0, 1.0, -math.inf, math.inf), (1.0, 0.0, 4.0, -1.0, 3.0),
        (5.0, 0.0, 1.0, -1.0, 1.0), (-40.0, 0.0, 1.0, -50.0, -35.0),
        (30.5, 0.0, 1.0, 30.0, 40.0), (1000.5, 0.0, 1.0, 1000.0, math.inf),
        (8.2, 0.0, 1.0, 8.0, 9.0), (20.0, 0.0, 1.0, 20.0, 20.25),
        (30.0000001, 0.0, 1.0, 30.0, 30.000001), (-12.0, 1.0, 2.0, -math.inf, -10.0),
        (0.1, 0.0, 1.0, 0.0999, 0.1001), (0.0, 0.0, 1.0, -1e-12, 1e-12),
        (3e-9, 0.0, 1.0, 1e-9, 5e-9), (0.5, 0.2, 0.01, 0.45, 0.55),
        (2.0, 1.0, 9.0, 1.9, 2.2), (-3.0, 0.0, 1.0, -3.25, -2.75),
        (0.0, 0.0, 1.0, -1e-300, 1e-300), (50.0, 0.0, 1.0, 49.0, 51.0),
        (10.1, 0.0, 1.0, 10.0, 10.5), (5.05, 0.0, 1.0, 5.0, 5.2), (-6.5, 0.0, 1.0, -7.0, -6.0),
        (4.0, 1.0, 1.0, 3.999, 4.001), (1000.0, 0.0, 1e6, 999.0, 1001.0),
        (3.0, 0.0, 1.0, 2.0, 1e10), (-26.5, 0.0, 1.0, -27.0, -26.0),
        (1e-9, 0.0, 1.0, 0.0, 2e-9), (7.5, 0.0, 1.0, 7.9, 8.1),
        # Beyond 2^510, where z^2 and a r_a approach the double range: far
        # tails (at and beyond the nearer bound), x far outside a straddling
        # or vanishing interval, a moderate tail with a far x, and a far
        # tail at a large v.
        (2e154, 0.0, 1.0, 1.5e154, math.inf), (1.5e154, 0.0, 1.0, 1.5e154, math.inf),
        (-2.2e154, 0.0, 1.0, -math.inf, -2e154), (1.8e154, 0.0, 1.0, -1.0, 1.0),
        (-1.8e154, 0.0, 1.0, -1e-12, 1e-12), (1.5e164, 0.0, 1e20, 1e11, 2e11),
        (1.0000000001e204, 0.0, 1e100, 1e204, math.inf),
    ] + random_rows(rng, 10, lambda r: (lambda lo, hi: (u(lo, hi), u(-2, 2), u(0.2, 4), lo, hi))(
        u(-3, 1), u(1.2, 4))))
    laws["beta"] = (beta, beta_grad, 3, [
        (0.5, 2.0, 2.0), (0.3, 1.0, 3.0), (0.2, 0.5, 0.5), (0.5, 1e300, 1e300),
        (0.3, 1e300, 2.3e300), (1e-300, 0.5, 3.0), (0.999999, 40.0, 0.5),
        (0.5, 1e15, 1e15), (0.45, 33.0, 40.0), (0.7, 1e6, 3.0), (0.9, 1.0, 1.0),
        (1e-5, 2.0, 5e5),
        # Shapes summing beyond the double range.
        (0.5, 1e308, 1e308), (0.5, DBL_MAX, DBL_MAX), (0.4, 1.7e308, 1.7e308),
        (0.5, 0.55 * DBL_MAX, 0.25 * DBL_MAX),
    ] + random_rows(rng, 10, lambda r: (u(0.01, 0.99), u(0.2, 20), u(0.2, 20))))
    laws["gen_beta"] = (gen_beta, gen_beta_grad, 5, [
        (1.2, 3.0, 1.5, -1.0, 4.0), (3.0, 2.0, 2.0, 2.0, 6.0), (0.3, 2.5, 4.0, 0.0, 1.0),
        (0.0, 2.0, 3.0, -1e308, 1.5e308), (1e308, 0.5, 2.0, -1.5e308, 1.6e308),
        (2.5, 1e300, 1e300, 2.0, 3.0), (1e300 * 0.999, 40.0, 0.5, 0.0, 1e300),
        (5.000001, 50.0, 60.0, 5.0, 6.0),
        # Shapes summing beyond the double range.
        (0.5, 1e308, 1e308, 0.0, 1.0), (0.4, 1.7e308, 1.7e308, 0.0, 1.0),
        (2.5, 0.55 * DBL_MAX, 0.25 * DBL_MAX, 2.0, 3.0),
    ] + random_rows(rng, 8, lambda r: (lambda lo, hi: (u(lo, hi), u(0.3, 12), u(0.3, 12), lo, hi))(
        u(-5, 0), u(0.5, 6))))
    laws["gamma"] = (gamma, gamma_grad, 3, [
        (1.0, 1.0, 1.0), (2.0, 2.0, 0.5), (2.0, 3.0, 2.0), (1e300, 1e300, 1.0),
        (2e299, 1e300, 5.0), (1e6 + 300.0, 1e6, 1.0), (5.0, -2.5, 1.7), (1e-300, 0.5, 2.0),
        (40.0, 33.0, 0.8), (1e-200, 3.0, 1e-200), (3.0, 1e-300, 1.0),
        (1e300 * (1 + 1e-10), 1e300, 1.0), (1e15 - 3e7, 1e15, 1.0), (12.0, 10.0, 1.0),
    ] + random_rows(rng, 10, lambda r: (u(0.05, 20), u(0.2, 30), u(0.1, 5))))
    laws["inv_gamma"] = (inv_gamma, inv_gamma_grad, 3, [
        (1.0, 1.0, 1.0), (0.5, 3.0, 2.0), (1e-300, 1e300, 1.0), (1.0, 1e300, 1e300),
        (1e-6, 1e6, 1.0), (0.8, 2.1, 1.3), (2.0, -1.5, 3.0), (1e300, 2.0, 1e300),
        (0.03, 33.0, 1.0),
    ] + random_rows(rng, 10, lambda r: (u(0.05, 20), u(0.2, 30), u(0.1, 5))))
    w3 = (0.2, 0.5, 0.3)
    laws["mixt_zero_mean_normal"] = (zero_mean_mixture, zero_mean_mixture_grad, 1 + 2 * K, [
        (0.4,) + w3 + (0.5, 1.0, 2.0), (0.0,) + (0.5, 0.5, 0.0) + (1.0, 2.0, 3.0),
        (30.0,) + w3 + (0.5, 1.0, 2.0), (1e-3,) + (1e-300, 0.6, 0.4) + (1e-3, 1.0, 5.0),
    ] + random_rows(rng, 6, lambda r: (u(-4, 4), 0.25, 0.25, 0.5, u(0.3, 3), u(0.3, 3), u(0.3, 3))))
    laws["mixt_normal"] = (mixture, mixture_grad, 1 + 3 * K, [
        (-0.3,) + w3 + (-1.0, 0.0, 2.0) + (0.5, 1.0, 2.0),
        (0.0,) + (0.5, 0.5, 0.0) + (-1.0, 1.0, 3.0) + (1.0, 1.0, 1.0),
        (40.0,) + w3 + (-1.0, 0.0, 2.0) + (0.5, 1.0, 2.0),
        (1.0,) + (0.5, 0.25, 0.25) + (1.0, 1.0, 1.0) + (1.0, 1.0, 1.0),
    ] + random_rows(rng, 6, lambda r: (u(-4, 4), 0.25, 0.25, 0.5, u(-2, 2), u(-2, 2), u(-2, 2),
                                       u(0.3, 3), u(0.3, 3), u(0.3, 3))))
    return laws


# The value twin of each law's gradient entry point, by the names above.
ENTRY_POINTS = {
    "std_normal": "comp_std_normal_logpdf", "zero_mean_normal": "comp_zero_mean_normal_logpdf",
    "normal": "comp_normal_logpdf", "truncated_normal": "tr2sdnormal_logpdf",
    "beta": "comp_beta_logpdf", "gen_beta": "comp_gen_beta_logpdf",
    "gamma": "comp_gamma_logpdf", "inv_gamma": "comp_inv_gamma_logpdf",
    "mixt_zero_mean_normal": "comp_mixt_zero_mean_normal_logpdf",
    "mixt_normal": "comp_mixt_normal_logpdf",
}


def library_gradient(lib, name, inputs):
    """The cells of the library's gradient twin of law `name` at inputs."""
    d = ctypes.c_double
    result = d()
    cells = (d * len(inputs))()
    entry = getattr(lib, ENTRY_POINTS[name] + "_grad")
    if name.startswith("mixt"):
        array = d * K
        components = array()
        groups = [array(*inputs[1 + g * K:1 + (g + 1) * K]) for g in range((len(inputs) - 1) // K)]
        grads = [ctypes.byref(cells, 8 * (1 + g * K)) for g in range(len(groups))]
        entry(ctypes.byref(result), ctypes.byref(cells), *grads, d(inputs[0]), ctypes.c_int(K),
              *groups, components)
    else:
        entry(ctypes.byref(result), cells, *[d(v) for v in inputs])
    return list(cells)


def gradient_accuracy(lib):
    """Rows (value entry point, the worst over the gradient cells of every
    row above of |got - true| / the cell's bound), at most 1 where every
    cell is within its bound.  At this module's precision, whatever other
    modules have set."""
    with mp.workdps(400):
        yield from measured_gradients(lib)


def measured_gradients(lib):
    for name, (f, grad, width, inputs) in cases().items():
        worst = 0.0
        for args in inputs:
            reference = reference_row(f, grad, args)
            exact, bounds = reference[width:2 * width], reference[2 * width:]
            for got, true, bound in zip(library_gradient(lib, name, args), exact, bounds):
                if math.isinf(float(true)):  # beyond the double range
                    if got != float(true):
                        worst = math.inf
                    continue
                worst = max(worst, float(abs(mp.mpf(got) - true) / bound))
        yield ENTRY_POINTS[name], worst


def main():
    body = ("// Rows: the law's inputs in argument order, then its partials in the\n"
            "// gradient's cell order, then each cell's accuracy bound.\n\n")
    for name, (f, grad, width, inputs) in cases().items():
        rows = [row(reference_row(f, grad, args)) for args in inputs]
        body += (f"// {name}: {width} inputs.\n"
                 f"const double k_{name}_gradients[][{3 * width}] = {{\n    "
                 + ",\n    ".join(rows) + ",\n};\n\n")
    write_header("gradients_univariate.h", "gradients_univariate.py", body)


if __name__ == "__main__":
    main()
