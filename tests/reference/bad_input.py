"""Expected values of the bad-input table (tests/test_bad_input.cpp) that are
finite: shapes below zero, too few degrees of freedom, points outside a
truncation interval, mixture weights that do not add up to 1.  Writes
bad_input_values.h.

Where an entry point's operation order is prescribed, the value is that
order evaluated step by step in IEEE doubles with the system math library
(lgamma is lgamma_r), so the test compares bits; the truncated normal's
tail masses are not prescribed, and those rows hold the 50-digit value.

Usage: /usr/bin/python3 tests/reference/bad_input.py
"""
import mpmath

from beta import dirichlet_direct as dirichlet
from tables import libm, literal, write_header

mpmath.mp.dps = 60

LN_2PI = 1.8378770664093453
LN_2 = 0.6931471805599453
LN_PI = 1.1447298858494002
SQRT_2 = 1.4142135623730951
DBL_MAX = float.fromhex("0x1.fffffffffffffp+1023")


def beta(x, a, b):
    lg = libm.lgamma
    return (((lg(a + b) - lg(a)) - lg(b)) + (a - 1.0) * libm.log(x)) + (b - 1.0) * libm.log(1.0 - x)


def gamma(x, alpha, rate):
    return ((libm.log(rate) * alpha - libm.lgamma(alpha)) + (alpha - 1.0) * libm.log(x)) - rate * x


def inv_gamma(x, alpha, scale):
    return ((libm.log(scale) * alpha - libm.lgamma(alpha)) - (alpha + 1.0) * libm.log(x)) - scale / x


def std_normal(z):
    return -0.5 * (z * z + LN_2PI)


def truncated_normal(x, mu, v, lo, hi):
    sigma = libm.sqrt(v)
    z, zlo, zhi = (x - mu) / sigma, (lo - mu) / sigma, (hi - mu) / sigma
    phi_hi = (libm.erf(zhi / SQRT_2) + 1.0) * 0.5
    phi_lo = (libm.erf(zlo / SQRT_2) + 1.0) * 0.5
    return (std_normal(z) - libm.log(phi_hi - phi_lo)) - libm.log(v) * 0.5


def truncated_normal_true(x, mu, v, lo, hi):
    x, mu, v, lo, hi = (mpmath.mpf(t) for t in (x, mu, v, lo, hi))
    s = mpmath.sqrt(v)
    mass = mpmath.ncdf((hi - mu) / s) - mpmath.ncdf((lo - mu) / s)
    return mpmath.log(mpmath.npdf((x - mu) / s)) - mpmath.log(mass) - mpmath.log(v) / 2


def wishart_law(inverse, a, b, nu, p, w):
    """Either law for p x p lower factors a (of X) and b (of the scale),
    row-major, with the solved matrix w (exact for the factors used)."""
    def diagonal_sum(slot, f, coefficient):
        for i in range(p):
            slot = libm.log(f[i * (p + 1)]) * coefficient + slot
        return slot

    slot = 0.0
    if inverse:
        slot = diagonal_sum(slot, b, nu)
    else:
        slot = diagonal_sum(slot, a, (nu - p) - 1.0)
    slot = slot + ((p * -0.5) * nu) * LN_2
    if not inverse:
        slot = diagonal_sum(slot, b, -nu)
    g = ((p * 0.25) * (p - 1.0)) * LN_PI
    for j in range(1, p + 1):
        g = g + libm.lgamma(0.5 * (1 - j) + 0.5 * nu)
    slot = slot - g
    if inverse:
        slot = diagonal_sum(slot, a, -((p + nu) + 1.0))
    for entry in w:
        slot = slot + (entry * -0.5) * entry
    return slot


def normal_true(x, mu, sigma):
    x, mu, sigma = (mpmath.mpf(t) for t in (x, mu, sigma))
    return mpmath.log(mpmath.npdf((x - mu) / sigma)) - mpmath.log(sigma)


def mixture_true(x, w, mu, sigma):
    """log sum_k w_k N(x; mu_k, sigma_k), at the doubles given (50 digits)."""
    x = mpmath.mpf(x)
    total = mpmath.mpf(0)
    for wk, mk, sk in zip(w, mu, sigma):
        total += mpmath.mpf(wk) * mpmath.npdf(x, mpmath.mpf(mk), mpmath.mpf(sk))
    return mpmath.log(total)


# A = [[2, 0], [1, 2]] (the X factor), B = [[1, 0], [0.5, 2]] (the scale).
A = [2.0, 0.0, 1.0, 2.0]
B = [1.0, 0.0, 0.5, 2.0]
W_WISHART = [2.0, 0.0, 0.0, 1.0]      # B^-1 A
W_INV_WISHART = [0.5, 0.0, 0.0, 1.0]  # A^-1 B

VALUES = [
    ("kTruncatedNormalOutside", truncated_normal(5.0, 0.0, 1.0, -1.0, 1.0),
     "x = 5 outside [-1, 1], mu 0, v 1"),
    ("kTruncatedNormalUpperTail", truncated_normal_true(11.0, 0.0, 1.0, 10.0, 12.0),
     "x = 11 in [10, 12], mu 0, v 1 (50 digits)"),
    ("kTruncatedNormalLowerTail", truncated_normal_true(-11.0, 0.0, 1.0, -12.0, -10.0),
     "x = -11 in [-12, -10], mu 0, v 1 (50 digits)"),
    ("kNormalOverflowingDifference",
     normal_true(-float.fromhex("0x1.fff2424242424p+1020"), DBL_MAX, DBL_MAX),
     "x = -0x1.fff2424242424p+1020, mu = sigma = the largest double, whose x - mu "
     "overflows (50 digits)"),
    ("kBetaNegativeShape", beta(0.3, -0.5, 3.0), "x 0.3, a -0.5, b 3"),
    ("kGammaNegativeShape", gamma(2.0, -0.5, 2.0), "x 2, alpha -0.5, beta 2"),
    ("kInvGammaNegativeShape", inv_gamma(0.5, -1.5, 2.0), "x 0.5, alpha -1.5, beta 2"),
    ("kDirichletNegativeConcentration", dirichlet([0.2, 0.3, 0.5], [-0.5, 3.0, 4.0]),
     "x (0.2, 0.3, 0.5), alpha (-0.5, 3, 4)"),
    ("kWishartLowDofValue", wishart_law(False, A, B, 0.5, 2, W_WISHART),
     "nu = p - 1.5 = 0.5, X factor A, scale factor B"),
    ("kInvWishartLowDofValue", wishart_law(True, A, B, 0.5, 2, W_INV_WISHART),
     "nu = p - 1.5 = 0.5, X factor A, scale factor B"),
    ("kMixtNormalBelowOne", mixture_true(0.3, [0.7, 0.2, 0.1], [0, 1, 2], [1, 1, 1]),
     "x 0.3, weights 0.7, 0.2, 0.1 (whose sum is the double below 1), means 0, 1, 2, "
     "sigmas 1 (50 digits)"),
    ("kMixtZeroMeanNormalBelowOne",
     mixture_true(0.3, [0.7, 0.2, 0.1], [0, 0, 0], [3, 2, 1]),
     "x 0.3, weights 0.7, 0.2, 0.1, means 0, sigmas 3, 2, 1 (50 digits)"),
    ("kMixtNormalDoubled", mixture_true(1.0, [1, 1], [0.5, 0.5], [2, 2]),
     "x 1, weights 1 and 1 (not normalised), means 0.5, sigmas 2 (50 digits)"),
]


def main():
    body = "\n".join(f"// {comment}\nconstexpr double {name} = {literal(value)};"
                     for name, value, comment in VALUES)
    write_header("bad_input_values.h", "bad_input.py", body)


if __name__ == "__main__":
    main()
