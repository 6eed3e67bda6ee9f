#!/usr/bin/python3
"""Reference gradients of the multivariate normal log-densities and the
multivariate normal mixtures.

Writes gradients_multivariate.h beside this script.  Each case holds the
inputs in argument order, flattened (x, then mu or w, means, then the
factor or factors, d*d doubles each, the triangle the code does not name
filled with numbers the functions must not read), then the exact partials g
in the same layout (the analytic partials through u = Sigma^-1 (x - mu),
evaluated with mpmath at 60 digits and rounded to doubles; 0 for the unread
triangle), then each cell's accuracy bound

    max(1e-13 * max(1, |g|), the change in g when each input moves by 8 ulps)

the second term summed over the inputs the function reads, each moved up
and down.  The analytic partials are cross-checked here against a central
difference of the value in mpmath (at 100 digits, and twice the digits of
the largest input beyond 1e20 more, with a relative step of 1e-40), to 1e-30
of the largest of 1 and the case's |g|: every partial up to d = 12, a few
from d = 16 on (checked_cells).  The cases come from a seeded generator:

    /usr/bin/python3 tests/reference/gradients_multivariate.py
"""
import math
import random

import mpmath as mp

from tables import literal, write_header

mp.mp.dps = 60
ABSOLUTE = mp.mpf("1e-13")
LOWER, UPPER = 122, 121


# ---- The lower form F of a factor and its solves, in mpmath. --------------


def lower_form(factor, d, uplo, a, b):
    """F[a][b] for a >= b: L[a][b] (code 122) or U[b][a] (code 121)."""
    return factor[a * d + b] if uplo == LOWER else factor[b * d + a]


def lower_index(d, uplo, a, b):
    return a * d + b if uplo == LOWER else b * d + a


def whitened(r, factor, d, uplo):
    z = []
    for a in range(d):
        s = r[a] - mp.fsum(lower_form(factor, d, uplo, a, b) * z[b] for b in range(a))
        z.append(s / lower_form(factor, d, uplo, a, a))
    return z


def transposed_solve(z, factor, d, uplo):
    u = [mp.mpf(0)] * d
    for a in reversed(range(d)):
        s = z[a] - mp.fsum(lower_form(factor, d, uplo, b, a) * u[b] for b in range(a + 1, d))
        u[a] = s / lower_form(factor, d, uplo, a, a)
    return u


def normal_value(x, mu, factor, d, uplo):
    z = whitened([x[a] - mu[a] for a in range(d)], factor, d, uplo)
    return (-d * mp.log(2 * mp.pi) / 2 - mp.fsum(c * c for c in z) / 2
            - mp.fsum(mp.log(lower_form(factor, d, uplo, a, a)) for a in range(d)))


def normal_grad(x, mu, factor, d, uplo):
    """d/dx, d/dmu, d/dfactor (d*d, the factor's layout)."""
    z = whitened([x[a] - mu[a] for a in range(d)], factor, d, uplo)
    u = transposed_solve(z, factor, d, uplo)
    g_factor = [mp.mpf(0)] * (d * d)
    for a in range(d):
        for b in range(a + 1):
            g = u[a] * z[b]
            if a == b:
                g -= 1 / lower_form(factor, d, uplo, a, a)
            g_factor[lower_index(d, uplo, a, b)] = g
    return [-c for c in u], u, g_factor


# ---- The four laws over their flattened inputs. ----------------------------


def split(flat, sizes):
    parts, at = [], 0
    for size in sizes:
        parts.append(flat[at:at + size])
        at += size
    return parts


def normal_law(with_mean):
    def sizes(d, k):
        return [d, d, d * d] if with_mean else [d, d * d]

    def value(flat, d, k, uplo):
        parts = split(flat, sizes(d, k))
        mu = parts[1] if with_mean else [mp.mpf(0)] * d
        return normal_value(parts[0], mu, parts[-1], d, uplo)

    def grad(flat, d, k, uplo):
        parts = split(flat, sizes(d, k))
        mu = parts[1] if with_mean else [mp.mpf(0)] * d
        gx, gmu, gf = normal_grad(parts[0], mu, parts[-1], d, uplo)
        return gx + (gmu if with_mean else []) + gf

    return sizes, value, grad


def mixture_law(with_mean):
    def sizes(d, k):
        return [d, k, k * d, k * d * d] if with_mean else [d, k, k * d * d]

    def components(flat, d, k):
        parts = split(flat, sizes(d, k))
        x, w, factors = parts[0], parts[1], parts[-1]
        means = parts[2] if with_mean else [mp.mpf(0)] * (k * d)
        return x, w, [means[j * d:(j + 1) * d] for j in range(k)], \
            [factors[j * d * d:(j + 1) * d * d] for j in range(k)]

    def value(flat, d, k, uplo):
        x, w, means, factors = components(flat, d, k)
        return mp.log(mp.fsum(w[j] * mp.exp(normal_value(x, means[j], factors[j], d, uplo))
                              for j in range(k)))

    def grad(flat, d, k, uplo):
        x, w, means, factors = components(flat, d, k)
        log_densities = [normal_value(x, means[j], factors[j], d, uplo) for j in range(k)]
        total = mp.log(mp.fsum(w[j] * mp.exp(log_densities[j]) for j in range(k)))
        gx, gw, gmeans, gfactors = [mp.mpf(0)] * d, [], [], []
        for j in range(k):
            r = w[j] * mp.exp(log_densities[j] - total)
            cx, cmu, cf = normal_grad(x, means[j], factors[j], d, uplo)
            gx = [gx[a] + r * cx[a] for a in range(d)]
            gw.append(mp.exp(log_densities[j] - total))
            gmeans += [r * c for c in cmu]
            gfactors += [r * c for c in cf]
        return gx + gw + (gmeans if with_mean else []) + gfactors

    return sizes, value, grad


def dirichlet_law():
    def sizes(d, k):
        return [d, d]

    def value(flat, d, k, uplo):
        x, alpha = split(flat, sizes(d, k))
        return (mp.loggamma(mp.fsum(alpha)) - mp.fsum(mp.loggamma(a) for a in alpha)
                + mp.fsum((a - 1) * mp.log(c) for a, c in zip(alpha, x)))

    def grad(flat, d, k, uplo):
        x, alpha = split(flat, sizes(d, k))
        psi_total = mp.digamma(mp.fsum(alpha))
        return ([(a - 1) / c for a, c in zip(alpha, x)]
                + [psi_total - mp.digamma(a) + mp.log(c) for a, c in zip(alpha, x)])

    return sizes, value, grad


def wishart_law(inverse):
    """Inputs a (p*p), b (p*p), nu; the copied factor (b for the inverse
    Wishart, a for the Wishart) is read whole, in its lower orientation; the
    codes are uplo = (code of a, code of b)."""

    def sizes(d, k):
        return [d * d, d * d, 1]

    def parts(flat, d, uplo):
        a, b, nu = split(flat, sizes(d, 1))
        top, bottom = (b, a) if inverse else (a, b)
        top_code, bottom_code = (uplo[1], uplo[0]) if inverse else uplo
        copied = [[top[i * d + j] if top_code == LOWER else top[j * d + i] for j in range(d)]
                  for i in range(d)]
        w_columns = [whitened([copied[i][j] for i in range(d)], bottom, d, bottom_code)
                     for j in range(d)]
        w = [[w_columns[j][i] for j in range(d)] for i in range(d)]
        t_top = mp.fsum(mp.log(top[i * (d + 1)]) for i in range(d))
        t_bottom = mp.fsum(mp.log(bottom[i * (d + 1)]) for i in range(d))
        return top, bottom, top_code, bottom_code, w, t_top, t_bottom, nu[0]

    def coefficients(nu, d):
        return (nu, -(nu + d + 1)) if inverse else (nu - d - 1, -nu)

    def value(flat, d, k, uplo):
        top, bottom, _, _, w, t_top, t_bottom, nu = parts(flat, d, uplo)
        c_top, c_bottom = coefficients(nu, d)
        g = d * (d - 1) * mp.log(mp.pi) / 4 + mp.fsum(mp.loggamma(nu / 2 + mp.mpf(1 - j) / 2)
                                                      for j in range(1, d + 1))
        return (c_top * t_top + c_bottom * t_bottom - nu * d * mp.log(2) / 2 - g
                - mp.fsum(c * c for row in w for c in row) / 2)

    def grad(flat, d, k, uplo):
        top, bottom, top_code, bottom_code, w, t_top, t_bottom, nu = parts(flat, d, uplo)
        c_top, c_bottom = coefficients(nu, d)
        y_columns = [transposed_solve([w[i][j] for i in range(d)], bottom, d, bottom_code)
                     for j in range(d)]
        y = [[y_columns[j][i] for j in range(d)] for i in range(d)]
        g_top = [mp.mpf(0)] * (d * d)
        for i in range(d):
            for j in range(d):
                g = -y[i][j] + (c_top / top[i * (d + 1)] if i == j else 0)
                g_top[i * d + j if top_code == LOWER else j * d + i] = g
        g_bottom = [mp.mpf(0)] * (d * d)
        for i in range(d):
            for j in range(i + 1):
                g = mp.fsum(y[i][c] * w[j][c] for c in range(d))
                if i == j:
                    g += c_bottom / bottom[i * (d + 1)]
                g_bottom[lower_index(d, bottom_code, i, j)] = g
        g_nu = (t_top - t_bottom - d * mp.log(2) / 2
                - mp.fsum(mp.digamma(nu / 2 + mp.mpf(1 - j) / 2) for j in range(1, d + 1)) / 2)
        g_a, g_b = (g_bottom, g_top) if inverse else (g_top, g_bottom)
        return g_a + g_b + [g_nu]

    return sizes, value, grad


LAWS = {
    "wishart": wishart_law(False),
    "inv_wishart": wishart_law(True),
    "dirichlet": dirichlet_law(),
    "mult_normal_zero_mean": normal_law(False),
    "mult_normal": normal_law(True),
    "mixt_zero_mean_mult_normal": mixture_law(False),
    "mixt_mult_normal": mixture_law(True),
}


# ---- Inputs. ---------------------------------------------------------------


def random_factor(rng, d, uplo, condition=None, below=0.6):
    """A d*d factor with its other triangle filled with junk; entries below
    the diagonal up to below in size; with condition, the diagonal of a
    lower form spans a ratio of about that much."""
    lower = [[0.0] * d for _ in range(d)]
    for a in range(d):
        for b in range(a):
            lower[a][b] = rng.uniform(-below, below)
        lower[a][a] = rng.uniform(0.6, 1.8)
        if condition is not None and d > 1:
            lower[a][a] = condition ** (-a / (d - 1))
    flat = [0.0] * (d * d)
    for a in range(d):
        for b in range(d):
            flat[lower_index(d, uplo, a, b)] = lower[a][b] if b <= a else rng.uniform(-9, 9)
    return flat


def used(law, d, k, uplo):
    """Which flattened inputs the function reads: all but the factors'
    unread triangles."""
    sizes = LAWS[law][0](d, k)
    if law == "dirichlet":
        return [True] * sum(sizes)
    if law in ("wishart", "inv_wishart"):
        copied_is_a = law == "wishart"
        codes = uplo
        solved = [False] * (d * d)
        for a in range(d):
            for b in range(a + 1):
                solved[lower_index(d, codes[0] if not copied_is_a else codes[1], a, b)] = True
        whole = [True] * (d * d)
        return (whole + solved if copied_is_a else solved + whole) + [True]
    triangle = [False] * (d * d)
    for a in range(d):
        for b in range(a + 1):
            triangle[lower_index(d, uplo, a, b)] = True
    return [True] * (sum(sizes) - sizes[-1]) + triangle * (sizes[-1] // (d * d))


def cases():
    rng = random.Random(20270103)
    u = rng.uniform
    out = []
    # The 2x2 example: Sigma = [[4, 2], [2, 5]], x - mu = (2, 3).
    for uplo, factor in ((LOWER, [2.0, -5.0, 1.0, 2.0]), (UPPER, [2.0, 1.0, 7.0, 2.0])):
        out.append(("mult_normal", 2, 1, uplo, [2.5, 3.25, 0.5, 0.25] + factor))
        out.append(("mult_normal_zero_mean", 2, 1, uplo, [2.0, 3.0] + factor))
    for d in (1, 2, 3, 5, 8, 12):
        for uplo in (LOWER, UPPER):
            x = [u(-3, 3) for _ in range(d)]
            mu = [u(-2, 2) for _ in range(d)]
            out.append(("mult_normal_zero_mean", d, 1, uplo, x + random_factor(rng, d, uplo)))
            out.append(("mult_normal", d, 1, uplo, x + mu + random_factor(rng, d, uplo)))
    # Ill-conditioned factors: condition numbers of about 1e3 and 1e6.
    for condition in (1e3, 1e6):
        for uplo in (LOWER, UPPER):
            d = 6
            x = [u(-3, 3) for _ in range(d)]
            mu = [u(-2, 2) for _ in range(d)]
            out.append(("mult_normal", d, 1, uplo, x + mu + random_factor(rng, d, uplo, condition)))
    for d in (1, 2, 4, 12):
        for uplo in (LOWER, UPPER):
            k = 3
            x = [u(-2, 2) for _ in range(d)]
            w = [0.2, 0.5, 0.3]
            means = [u(-2, 2) for _ in range(k * d)]
            factors = sum((random_factor(rng, d, uplo) for _ in range(k)), [])
            out.append(("mixt_zero_mean_mult_normal", d, k, uplo, x + w + factors))
            out.append(("mixt_mult_normal", d, k, uplo, x + w + means + factors))
    # A weight of 0, and a point far out where one component dominates.
    for uplo in (LOWER, UPPER):
        d, k = 3, 3
        factors = sum((random_factor(rng, d, uplo) for _ in range(k)), [])
        means = [u(-2, 2) for _ in range(k * d)]
        out.append(("mixt_mult_normal", d, k, uplo, [0.5, -0.25, 1.0] + [0.6, 0.0, 0.4] + means + factors))
        out.append(("mixt_zero_mean_mult_normal", d, k, uplo, [0.3, 0.2, -0.1] + [0.0, 0.7, 0.3] + factors))
        out.append(("mixt_mult_normal", d, k, uplo, [9.0, -7.0, 8.0] + [0.2, 0.5, 0.3] + means + factors))
    # Dirichlet: d is the number of categories.  Ordinary concentrations,
    # some below 1, and large ones at and near the mode, where the partials
    # of alpha are nearly 0.
    for d in (2, 3, 5, 12):
        for _ in range(2):
            alpha = [u(0.3, 8) for _ in range(d)]
            x = [u(0.05, 1) for _ in range(d)]
            total = sum(x)
            out.append(("dirichlet", d, 1, 0, [c / total for c in x] + alpha))
    for alpha in ([1e6, 2e6, 3e6], [1e300, 2e300, 3e300], [1e8, 2.5, 0.5], [12.0, 30.0, 7.0]):
        total = sum(alpha)
        mode = [a / total for a in alpha]
        out.append(("dirichlet", 3, 1, 0, mode + alpha))
        out.append(("dirichlet", 3, 1, 0, [mode[0] * 1.001, mode[1] * 0.999, mode[2]] + alpha))
    # Wishart pair: d is p, the codes (of a, of b).  The copied factor's
    # other triangle holds zeros, the solved-against one's junk.  Ordinary
    # nu, the 2x2 example, nu just above p - 1 and huge nu near the mode.
    def wishart_factor(d, code, copied, scale=1.0):
        f = random_factor(rng, d, code)
        for a in range(d):
            for b in range(a + 1, d):
                if copied:
                    f[lower_index(d, code, b, a)] = 0.0
        for a in range(d):
            f[a * (d + 1)] *= scale
        return f

    for law in ("wishart", "inv_wishart"):
        copied_is_a = law == "wishart"
        out.append((law, 2, 1, (LOWER, LOWER), [2.0, 0.0, 1.0, 2.0] + [1.0, 5.0, 0.0, 1.0] + [5.0]))
        out.append((law, 2, 1, (UPPER, UPPER), [2.0, 1.0, 0.0, 2.0] + [1.0, 0.0, -3.0, 1.0] + [5.0]))
        for d, codes in ((1, (LOWER, LOWER)), (2, (UPPER, LOWER)), (3, (LOWER, UPPER)),
                         (5, (UPPER, UPPER)), (8, (LOWER, LOWER)), (12, (UPPER, LOWER))):
            nu = d + u(0.5, 15)
            out.append((law, d, 1, codes, wishart_factor(d, codes[0], copied_is_a)
                        + wishart_factor(d, codes[1], not copied_is_a) + [nu]))
        out.append((law, 3, 1, (LOWER, UPPER), wishart_factor(3, LOWER, copied_is_a)
                    + wishart_factor(3, UPPER, not copied_is_a) + [2.25]))
        for nu in (1e6, 1e12, 1e20):
            # Near the mode: the top factor's diagonal sqrt(nu - i) (1 + 1e-3 (i + 1))
            # times the bottom's, so that t_i is close to alpha_i.
            a = wishart_factor(3, UPPER, copied_is_a)
            b = wishart_factor(3, LOWER, not copied_is_a)
            top, bottom = (a, b) if copied_is_a else (b, a)
            for i in range(3):
                top[i * 4] = bottom[i * 4] * math.sqrt(nu - i) * (1 + 1e-3 * (i + 1))
            out.append((law, 3, 1, (UPPER, LOWER), a + b + [nu]))
    # From nu = 2^1000 to the largest double, where the value takes its
    # huge-dof form: the solved-against factor diagonal (its read entries
    # below the diagonal 0), so that W's off-diagonal entries are of order
    # 1, and the copied one's diagonal sqrt(nu) times the other's times a
    # factor (1 + 1e-3 (i + 1)): near the mode, with r_i^2 past the largest
    # double (1.05 at nu = 1.7e308) and far below the mode (2^-35, at
    # nu = 2^1005, where the value is about -48 nu/2).
    for law in ("wishart", "inv_wishart"):
        copied_is_a = law == "wishart"
        for d, codes, nu, factor in ((2, (LOWER, UPPER), 1.5e308, 1.0),
                                     (2, (UPPER, LOWER), 1.7e308, 1.05),
                                     (3, (UPPER, LOWER), 2.0 ** 1010, 1.0),
                                     (3, (LOWER, LOWER), 2.0 ** 1005, 2.0 ** -35)):
            a = wishart_factor(d, codes[0], copied_is_a)
            b = wishart_factor(d, codes[1], not copied_is_a)
            top, bottom = (a, b) if copied_is_a else (b, a)
            bottom_code = codes[1] if copied_is_a else codes[0]
            for i in range(d):
                for j in range(i):
                    bottom[lower_index(d, bottom_code, i, j)] = 0.0
            for i in range(d):
                top[i * (d + 1)] = bottom[i * (d + 1)] * math.sqrt(nu) * factor * (1 + 1e-3 * (i + 1))
            out.append((law, d, 1, codes, a + b + [nu]))
    # The multivariate normal at d = 16, 32 and 64 with well-conditioned
    # factors (entries below the diagonal up to 0.6 / sqrt(d)), both codes.
    for law, d, uplo in (("mult_normal_zero_mean", 16, LOWER), ("mult_normal", 16, UPPER),
                         ("mult_normal", 32, LOWER), ("mult_normal_zero_mean", 32, UPPER),
                         ("mult_normal", 64, LOWER)):
        x = [u(-3, 3) for _ in range(d)]
        mu = [u(-2, 2) for _ in range(d)] if law == "mult_normal" else []
        out.append((law, d, 1, uplo, x + mu + random_factor(rng, d, uplo, below=0.6 / math.sqrt(d))))
    # Their mixtures of K = 3 at d = 16, one law with each code.
    for law, uplo in (("mixt_mult_normal", LOWER), ("mixt_zero_mean_mult_normal", UPPER)):
        d, k = 16, 3
        x = [u(-2, 2) for _ in range(d)]
        means = [u(-1, 1) for _ in range(k * d)] if law == "mixt_mult_normal" else []
        factors = sum((random_factor(rng, d, uplo, below=0.6 / math.sqrt(d)) for _ in range(k)), [])
        out.append((law, d, k, uplo, x + [0.2, 0.5, 0.3] + means + factors))
    # Dirichlet concentrations summing beyond the double range.
    out.append(("dirichlet", 2, 1, 0, [0.25, 0.75, 1.7976931348623157e308, 8.988465674311579e307]))
    out.append(("dirichlet", 5, 1, 0, [0.1, 0.2, 0.2, 0.2, 0.3,
                                       1.1e307, 2.5e307, 3.9e307, 5.3e307, 6.7e307]))
    return out


# ---- Rows. -----------------------------------------------------------------


def moved(value, ulps):
    if value == 0.0:
        return mp.mpf(value)
    return mp.mpf(value) + ulps * mp.mpf(math.ulp(value))


def numerical(value, flat, i, d, k, uplo):
    # 100 digits, and twice the digits of the largest input beyond 1e20 (nu
    # up to 1e308, whose value's terms cancel by as many digits).
    largest = max(abs(v) for v in flat)
    extra = 2 * max(0, int(math.log10(largest)) - 20) if largest > 0 else 0
    with mp.workdps(100 + extra):
        args = [mp.mpf(v) for v in flat]
        h = (abs(args[i]) if args[i] != 0 else mp.mpf(1)) * mp.mpf("1e-40")
        up, down = list(args), list(args)
        up[i] += h
        down[i] -= h
        return (value(up, d, k, uplo) - value(down, d, k, uplo)) / (2 * h)


def checked_cells(law, d, k, count):
    """The cells cross-checked by numerical differentiation: every one up to
    d = 12; from d = 16 on a few, seeded: two of the inputs before the last
    factor (x, mu or w, means, earlier factors), two of that factor's
    diagonal, one below it and one above it."""
    if d <= 12:
        return range(count)
    rng = random.Random(d)
    factor = count - d * d
    diagonal = [factor + a * (d + 1) for a in rng.sample(range(d), 2)]
    off = [factor + a * d + b for a, b in (sorted(rng.sample(range(d), 2), reverse=True),
                                            sorted(rng.sample(range(d), 2)))]
    return rng.sample(range(factor), 2) + diagonal + off


def reference(law, d, k, uplo, flat):
    _, value, grad = LAWS[law]
    args = [mp.mpf(v) for v in flat]
    g = grad(args, d, k, uplo)
    scale = max([mp.mpf(1)] + [abs(c) for c in g])
    reads = used(law, d, k, uplo)
    for i in checked_cells(law, d, k, len(flat)):
        numeric = numerical(value, flat, i, d, k, uplo)
        assert abs(numeric - g[i]) <= mp.mpf("1e-30") * scale, (law, d, uplo, i)
    for i in range(len(flat)):
        assert reads[i] or g[i] == 0
    perturbation = [mp.mpf(0)] * len(g)
    for i, v in enumerate(flat):
        if not reads[i]:
            continue
        for ulps in (8, -8):
            shifted = list(args)
            shifted[i] = moved(v, ulps)
            gs = grad(shifted, d, k, uplo)
            for c in range(len(g)):
                perturbation[c] += abs(gs[c] - g[c]) / 2
    bound = [max(ABSOLUTE * max(1, abs(g[c])), 2 * perturbation[c]) for c in range(len(g))]
    return g, bound


def main():
    body = ("// Case i: law, d (p for the Wishart pair, the number of categories for\n"
            "// the Dirichlet), number of components (1 for a single normal), triangle\n"
            "// code (the Wishart pair: of a, then of b; 0 where there is none), and a\n"
            "// row of 3 * inputs doubles: the flattened inputs\n"
            "// in argument order, the partials in the same layout, each cell's\n"
            "// bound.\n\n")
    table = []
    for i, (law, d, k, uplo, flat) in enumerate(cases()):
        g, bound = reference(law, d, k, uplo, flat)
        cells = list(flat) + [float(c) for c in g] + [float(c) for c in bound]
        body += (f"const double k_multivariate_case_{i}[] = {{\n    "
                 + ",\n    ".join(", ".join(literal(c) for c in cells[j:j + 4])
                                  for j in range(0, len(cells), 4))
                 + ",\n};\n\n")
        codes = uplo if isinstance(uplo, tuple) else (uplo, 0)
        table.append(f'    {{"{law}", {d}, {k}, {codes[0]}, {codes[1]}, k_multivariate_case_{i}, '
                     f'{len(flat)}}}')
    body += ("struct MultivariateGradientCase {\n  const char *law;\n  int d, k, uplo, uplo_b;\n"
             "  const double *row;\n  unsigned inputs;\n};\n\n"
             "const MultivariateGradientCase k_multivariate_gradient_cases[] = {\n"
             + ",\n".join(table) + ",\n};\n")
    write_header("gradients_multivariate.h", "gradients_multivariate.py", body)


if __name__ == "__main__":
    main()
