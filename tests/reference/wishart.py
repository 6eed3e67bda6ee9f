#!/usr/bin/python3
"""Expected values for the Wishart and inverse-Wishart log-densities.

Writes wishart_cases.h.  Factors are given in their lower-triangular form L
(the test passes L with code 122 or L^T with code 121); the copied factor
(A for the Wishart, B for the inverse Wishart) is solved against the other
one, W = L_B^-1 L_A or L_A^-1 L_B.

  - k_wishart_exact: factors whose solve is exact in floating point (the
    solved-against factor diagonal with power-of-two entries, or both with
    small dyadic entries), so that W does not depend on the BLAS: W, checked
    with exact rational arithmetic, and the value: past the Bartlett
    threshold the true value from mpmath (the Bartlett form's order is the
    library's own); below it the documented order of operations,
      Wishart: slot = 0; slot = log(a_ii) * ((nu - p) - 1) + slot, i = 0..p-1;
               slot = slot + ((p * -0.5) * nu) * ln 2;
               slot = log(b_ii) * -nu + slot, i = 0..p-1;
               slot = slot - G; slot = slot + (w * -0.5) * w over W row by row;
      inverse: the same with log(b_ii) * nu first and log(a_ii) *
               -((p + nu) + 1) after G;
      G = ((p * 0.25) * (p - 1)) * ln pi + lgamma(0.5 * (1 - j) + 0.5 * nu),
          j = 1..p in order,
    emulated step by step with the system math library, bit for bit.
  - k_wishart_near: random well-conditioned factors at ordinary nu; the true
    value from mpmath, met to within kWishartBound.
  - k_wishart_huge_dof: nu = 64 at p = 1 (the Bartlett threshold, where
    the total shape sum_j (nu/2 + (1-j)/2) is 32) and 100 to 1e300 near the
    mode, with W's diagonal of at
    most 26 significant bits so that W and its squares are exact: the true
    value from mpmath, and the documented order's value, which the library
    must not give there.
  - k_wishart_beyond_range: nu from 2^1000 to the largest double, p = 2..12,
    where the direct sum's terms and the Bartlett form's squares leave the
    double range: near the mode with W's diagonal drawn as above, and with
    every diagonal entry s of W and nu = s^2 (both exact), so that the
    value is of the order of p^2 ln nu; with W's diagonal scaled by 2^-35
    (far below the mode), by 1.5 at nu = 1.5e308 (r_i^2 past the largest
    double), and with an entry above the copied factor's diagonal.  The
    true value from mpmath.

accuracy(lib) measures the built library against mpmath; see its doc.
"""
import ctypes
import math
import random
import sys
from fractions import Fraction

import mpmath as mp

from tables import libm, literal, row, write_header

LN2 = 0.6931471805599453
LNPI = 1.1447298858494002
MAXP = 5
BARTLETT = 32.0
NEAR_TOLERANCE = 2e-15  # the tests' kWishartBound


def rational_solve(L, M):
    """W = L^-1 M in exact rationals (L lower triangular)."""
    p = len(L)
    W = [[None] * p for _ in range(p)]
    for j in range(p):
        for i in range(p):
            s = Fraction(M[i][j])
            for k in range(i):
                s -= Fraction(L[i][k]) * W[k][j]
            W[i][j] = s / Fraction(L[i][i])
    return W


def solve_exact(L, M):
    """W = L^-1 M as doubles; None unless every entry is exactly a double."""
    W = rational_solve(L, M)
    if any(Fraction(float(w)) != w for r in W for w in r):
        return None
    return [[float(w) for w in r] for r in W]


def direct(law, A, B, W, nu, lnpi=LNPI, regrouped=None):
    """The documented order; A, B lower forms, W the solved matrix.  A
    row's search may pass ln pi one ulp off, or regrouped(nu, p), a
    grouping of the ln|X| coefficient and of the ln 2 term other than the
    documented one, as (coefficient, ln 2 term)."""
    p = len(A)
    coefficient, two_term = regrouped(nu, p) if regrouped else (
        (nu - p) - 1.0 if law == "wishart" else -((p + nu) + 1.0), ((p * -0.5) * nu) * LN2)
    slot = 0.0
    first, c1 = (A, coefficient) if law == "wishart" else (B, nu)
    for i in range(p):
        slot = libm.log(first[i][i]) * c1 + slot
    slot = slot + two_term
    if law == "wishart":
        for i in range(p):
            slot = libm.log(B[i][i]) * -nu + slot
    g = ((p * 0.25) * (p - 1.0)) * lnpi
    for j in range(1, p + 1):
        g = g + libm.lgamma(0.5 * (1 - j) + 0.5 * nu)
    slot = slot - g
    if law == "inv_wishart":
        for i in range(p):
            slot = libm.log(A[i][i]) * coefficient + slot
    for r in W:
        for w in r:
            slot = slot + (w * -0.5) * w
    return slot


def solved(law, A, B):
    return solve_exact(B, A) if law == "wishart" else solve_exact(A, B)


def true_value(law, A, B, nu):
    """The log-density at the exact doubles, with 50 digits beyond nu's size."""
    p = len(A)
    W = rational_solve(B, A) if law == "wishart" else rational_solve(A, B)
    squares = sum(w * w for r in W for w in r)
    with mp.workdps(50 + max(0, int(math.log10(max(abs(nu), 1))))):
        nu_ = mp.mpf(nu)
        ta = sum(mp.log(A[i][i]) for i in range(p))
        tb = sum(mp.log(B[i][i]) for i in range(p))
        g = mp.mpf(p) * (p - 1) / 4 * mp.log(mp.pi) + sum(
            mp.loggamma(nu_ / 2 + mp.mpf(1 - j) / 2) for j in range(1, p + 1))
        trace = mp.mpf(squares.numerator) / squares.denominator
        if law == "wishart":
            return +((nu_ - p - 1) * ta - nu_ * p / 2 * mp.log(2) - nu_ * tb - g - trace / 2)
        return +(nu_ * tb - nu_ * p / 2 * mp.log(2) - g - (nu_ + p + 1) * ta - trace / 2)


def total_shape(nu, p):
    """sum_j (0.5 * (1 - j) + 0.5 * nu), j = 1..p, added in order."""
    total = 0.0
    for j in range(1, p + 1):
        total = total + (0.5 * (1 - j) + 0.5 * nu)
    return total


def threshold_nu(p):
    """The least nu whose total shape reaches the Bartlett threshold, 32."""
    nu = (64 + p * (p - 1) / 2) / p
    while total_shape(nu, p) >= BARTLETT:
        nu = math.nextafter(nu, 0)
    while total_shape(nu, p) < BARTLETT:
        nu = math.nextafter(nu, math.inf)
    return nu


def random_lower(rng, p, diag=(0.5, 2.0), below=(-1.0, 1.0)):
    return [[rng.uniform(*diag) if i == j else (rng.uniform(*below) if j < i else 0.0)
             for j in range(p)] for i in range(p)]


def power_of_two_diagonal(rng, p):
    return [[2.0 ** rng.randint(-3, 3) if i == j else 0.0 for j in range(p)] for i in range(p)]


def dyadic_lower(rng, p):
    """Entries k/4 with small k, diagonal powers of two: exact solves."""
    return [[2.0 ** rng.randint(-2, 2) if i == j else (rng.randint(-8, 8) / 4 if j < i else 0.0)
             for j in range(p)] for i in range(p)]


def exact_inputs(rng):
    """(law, A, B, nu) with exact solves."""
    out = []
    for law in ("wishart", "inv_wishart"):
        out += [
            (law, [[1.0]], [[1.0]], 3.0),
            (law, [[2.0, 0.0], [1.0, 2.0]], [[1.0, 0.0], [0.0, 1.0]], 5.0),  # X = [[4, 2], [2, 5]]
            (law, [[2.0, 0.0], [1.0, 2.0]], [[1.0, 0.0], [0.0, 1.0]], 1.0),  # nu = p - 1
            (law, [[2.0, 0.0], [1.0, 2.0]], [[1.0, 0.0], [0.0, 1.0]], 0.5),  # nu = p - 1.5
        ]
    for p in (1, 2, 3, 4, 5):
        top = threshold_nu(p)
        below = math.nextafter(top, 0)  # just below the Bartlett threshold
        for nu in (rng.uniform(p - 0.9, p + 1), rng.uniform(p + 1, top), below):
            D, R = power_of_two_diagonal(rng, p), random_lower(rng, p)
            Y, Z = dyadic_lower(rng, p), dyadic_lower(rng, p)
            out += [("wishart", R, D, nu), ("inv_wishart", D, R, nu),
                    ("wishart", Y, Z, nu), ("inv_wishart", Y, Z, nu)]
    # nu whose coefficient changes if its sum is grouped otherwise: for the
    # inverse Wishart (p + nu) + 1 against (p + 1) + nu, for the Wishart
    # (nu - p) - 1 against nu - (p + 1).
    for law, p, differs in (
            ("inv_wishart", 3, lambda nu, p: (p + nu) + 1.0 != (p + 1.0) + nu),
            ("wishart", 4, lambda nu, p: (nu - p) - 1.0 != nu - (p + 1.0))):
        nu = rng.uniform(0.5, threshold_nu(p))
        while not differs(nu, p):
            nu = rng.uniform(0.5, threshold_nu(p))
        out.append((law, dyadic_lower(rng, p), dyadic_lower(rng, p), nu))
    # At and past the Bartlett threshold with every shape below 32.
    for p, nu in ((2, threshold_nu(2)), (4, threshold_nu(4)), (5, threshold_nu(5)),
                  (2, 40.0), (3, 30.0), (5, 20.0)):
        D, R = power_of_two_diagonal(rng, p), random_lower(rng, p)
        out += [("wishart", R, D, nu), ("inv_wishart", D, R, nu)]
    # The copied factor's other triangle is read, the solved-against one's
    # is not: 2 above A's diagonal enters the Wishart's W, NaN above B's
    # diagonal is not read; and the other way round for the inverse.
    out += [("wishart", [[2.0, 2.0], [1.0, 2.0]], [[1.0, math.nan], [0.0, 1.0]], 5.0),
            ("inv_wishart", [[2.0, math.nan], [1.0, 2.0]], [[1.0, 2.0], [0.0, 1.0]], 5.0)]
    return out + constant_sensitive_inputs(random.Random(20261221))


def constant_sensitive_inputs(rng):
    """Exact-solve rows, p = 2..5 and each law, drawn until the documented
    order's value moves when ln pi is one ulp off: there a constant wrong in
    its last digit shows in the bits."""
    out = []
    off = math.nextafter(LNPI, math.inf)
    for law in ("wishart", "inv_wishart"):
        for p in (2, 3, 4, 5):
            while True:
                nu = rng.uniform(p - 0.9, threshold_nu(p))
                A, B = dyadic_lower(rng, p), dyadic_lower(rng, p)
                W = solved(law, A, B)
                if total_shape(nu, p) < BARTLETT and (
                        direct(law, A, B, W, nu) != direct(law, A, B, W, nu, off)):
                    break
            out.append((law, A, B, nu))
    return out + regrouping_sensitive_inputs(random.Random(20261222))


# A grouping a slip could give the inverse Wishart's ln|X| coefficient,
# (nu + 1) + p in place of (p + nu) + 1, as direct takes it.  (For the
# Wishart's (nu - 1) - p against (nu - p) - 1 no draw moved the value.)
def regrouped_inverse(nu, p):
    return -((nu + 1.0) + p), ((p * -0.5) * nu) * LN2


def regrouping_sensitive_inputs(rng):
    """An inverse-Wishart exact-solve row at p = 5 whose value moves under
    regrouped_inverse: nu drawn until the coefficient changes, then factors
    until the value does."""
    p = 5
    while True:
        nu = rng.uniform(0.5, threshold_nu(p))
        if regrouped_inverse(nu, p)[0] == -((p + nu) + 1.0):
            continue
        for _ in range(50):
            A, B = dyadic_lower(rng, p), dyadic_lower(rng, p)
            W = solved("inv_wishart", A, B)
            if direct("inv_wishart", A, B, W, nu) != direct(
                    "inv_wishart", A, B, W, nu, regrouped=regrouped_inverse):
                return [("inv_wishart", A, B, nu)]


def near_inputs(rng):
    out = []
    for p in (2, 3, 4, 5):
        for _ in range(3):
            A, B = random_lower(rng, p, below=(-0.5, 0.5)), random_lower(rng, p, below=(-0.5, 0.5))
            out.append((A, B, rng.uniform(p - 0.5, 60.0 + p)))
    return out


def with_26_bits(v):
    m, e = math.frexp(v)
    return math.ldexp(round(m * 2 ** 26) / 2 ** 26, e)


def near_mode_case(rng, law, p, nu):
    """(law, A, B, nu) near the mode: the solved-against factor diagonal
    with power-of-two entries, the copied one that times W, W lower with
    diagonal near sqrt(2 alpha_i) in 26 bits (so that W and its squares are
    exact) and off-diagonal entries of order 1."""
    D = power_of_two_diagonal(rng, p)
    W = [[0.0] * p for _ in range(p)]
    for i in range(p):
        alpha = 0.5 * (-i) + 0.5 * nu
        t = max(alpha + math.sqrt(alpha) * rng.gauss(0, 1.5), alpha / 2)
        W[i][i] = with_26_bits(math.sqrt(2 * t))
        for j in range(i):
            W[i][j] = with_26_bits(rng.gauss(0, 1))
    top = [[W[i][j] * D[i][i] for j in range(p)] for i in range(p)]
    return (law, top, D, nu) if law == "wishart" else (law, D, top, nu)


def direct_error(case):
    law, A, B, nu = case
    t = true_value(law, A, B, nu)
    return float(abs(direct(law, A, B, solved(law, A, B), nu) - t) / max(1, abs(t)))


def huge_dof_inputs(rng, count=20):
    """Cases near the mode, alternately of each law: two with p = 1 at the
    Bartlett threshold (nu = 64, shape 32), each drawn until the documented
    order misses the true value by more than twice the tests' tolerance (so
    that the library, meeting the tolerance, cannot be using it), two with
    p = 3 at nu = 1e15, four with p = 2..5 and nu from 1e16 to 1e18 (the
    shapes nu/2 - i/2 rounded by a visible amount), then nu from 100 to
    1e300, where every shape is at least 32."""
    out = []
    for k in range(count):
        law = "wishart" if k % 2 == 0 else "inv_wishart"
        if k < 2:
            case = near_mode_case(rng, law, 1, threshold_nu(1))
            while direct_error(case) <= 2 * NEAR_TOLERANCE:
                case = near_mode_case(rng, law, 1, threshold_nu(1))
        elif k < 4:  # nu = 1e15, where the documented order loses nine nats
            case = near_mode_case(rng, law, 3, 1e15)
        elif k < 8:  # beyond 2^53, where nu/2 - i/2 is rounded and the rounding shows
            case = near_mode_case(rng, law, 2 + k % 4, float(10 ** rng.uniform(16, 18)))
        else:
            case = near_mode_case(rng, law, 1 + k % 4, float(10 ** rng.uniform(2, 300)))
        out.append(case)
    return out


HUGE_DOF = 2.0 ** 1000


def equal_diagonal_case(rng, law, p, log2_nu):
    """Near the mode at nu = s^2, s with 26 bits and W_ii = s for every i,
    off-diagonal entries of order 1: t_0 = alpha_0 exactly and t_i - alpha_i
    = i/2."""
    s = with_26_bits(2.0 ** (log2_nu / 2))
    D = power_of_two_diagonal(rng, p)
    W = [[s if i == j else (with_26_bits(rng.gauss(0, 1)) if j < i else 0.0) for j in range(p)]
         for i in range(p)]
    top = [[W[i][j] * D[i][i] for j in range(p)] for i in range(p)]
    return (law, top, D, s * s) if law == "wishart" else (law, D, top, s * s)


def copied_factor(case):
    law, A, B, _ = case
    return A if law == "wishart" else B


def beyond_range_inputs(rng):
    """(law, A, B, nu) from nu = 2^1000 to the largest double, alternately
    of each law: near the mode at p = 2, 3, 5, 8, 12 (at the largest double,
    at 2^1000 and in between), at nu = s^2 with every W_ii = s, W's
    diagonal scaled by 2^-35 and by 1.5, and the copied factor with an
    entry above its diagonal."""
    out = []
    for k, p in enumerate((2, 3, 5, 8, 12, 2, 3, 5, 8, 12)):
        law = "wishart" if k % 2 == 0 else "inv_wishart"
        nu = (sys.float_info.max if k == 0 else HUGE_DOF if k == 9
              else float(2.0 ** rng.uniform(1000, 1024)))
        out.append(near_mode_case(rng, law, p, nu))
    for law in ("wishart", "inv_wishart"):
        for p in (5, 12):
            out.append(equal_diagonal_case(rng, law, p, rng.uniform(1001, 1023)))
        far = near_mode_case(rng, law, 3, 2.0 ** 1010)
        wide = near_mode_case(rng, law, 2, 1.5e308)
        full = near_mode_case(rng, law, 3, 2.0 ** 1020)
        for case, factor in ((far, 2.0 ** -35), (wide, 1.5)):
            top = copied_factor(case)
            for i in range(len(top)):
                top[i][i] *= factor
        top = copied_factor(full)
        top[0][2] = top[0][0] * 0.75
        out += [far, wide, full]
    return out


def wrapped(text, indent="     "):
    """text broken after commas into lines of at most 100 columns."""
    lines, line = [], ""
    for part in text.split(", "):
        piece = part if not line else line + ", " + part
        if len(indent + piece) + 1 > 100 and line:
            lines.append(line + ",")
            line = part
        else:
            line = piece
    lines.append(line)
    return ("\n" + indent).join(lines)


def padded(M):
    flat = [v for r in M for v in r]
    return flat + [0.0] * (MAXP * MAXP - len(flat))


def matrix_literal(M):
    return row(padded(M))


def without_nan(M):
    return [[0.0 if math.isnan(v) else v for v in r] for r in M]


def law_literal(law):
    return "true" if law == "inv_wishart" else "false"


def main():
    rng = random.Random(20240612)
    body = (
        "// One law (inverse or not), p, nu, A and B in lower form (p*p values,\n"
        "// padded with zeros), the value and the solved W.  Where `bits`, the\n"
        "// value is the documented order's, bit for bit; past the Bartlett\n"
        "// threshold the true value (mpmath), to be met within the tests' bound.\n"
        "struct WishartExactCase {\n  bool inverse;\n  int p;\n  double nu;\n"
        "  double a[25], b[25];\n  double value;\n  bool bits;\n  double w[25];\n};\n\n"
        "const WishartExactCase k_wishart_exact[] = {\n")
    for law, A, B, nu in exact_inputs(rng):
        # A NaN in the solved-against factor's other triangle is never read.
        W = solved(law, without_nan(A), without_nan(B))
        assert W is not None
        bits = total_shape(nu, len(A)) < BARTLETT
        if bits:
            value = direct(law, without_nan(A), without_nan(B), W, nu)
        else:
            value = true_value(law, without_nan(A), without_nan(B), nu)
        body += (f"    {{{law_literal(law)}, {len(A)}, {literal(nu)}, {matrix_literal(A)},\n"
                 f"     {matrix_literal(B)},\n     {literal(value)}, {'true' if bits else 'false'}, "
                 f"{matrix_literal(W)}}},\n")
    body += "};\n\n"
    body += (
        "// p, nu, A and B in lower form, and the true Wishart and inverse-Wishart\n"
        "// values.\n"
        "struct WishartNearCase {\n  int p;\n  double nu;\n  double a[25], b[25];\n"
        "  double wishart, inv_wishart;\n};\n\n"
        "const WishartNearCase k_wishart_near[] = {\n")
    for A, B, nu in near_inputs(rng):
        body += (f"    {{{len(A)}, {literal(nu)}, {matrix_literal(A)},\n     {matrix_literal(B)},\n"
                 f"     {literal(true_value('wishart', A, B, nu))}, "
                 f"{literal(true_value('inv_wishart', A, B, nu))}}},\n")
    body += "};\n\n"
    body += (
        "// One law at huge nu: p, nu, A and B in lower form, the true value and\n"
        "// the documented order's value.\n"
        "struct WishartHugeDofCase {\n  bool inverse;\n  int p;\n  double nu;\n"
        "  double a[25], b[25];\n  double value, direct;\n};\n\n"
        "const WishartHugeDofCase k_wishart_huge_dof[] = {\n")
    for law, A, B, nu in huge_dof_inputs(rng):
        W = solved(law, A, B)
        assert W is not None
        body += (f"    {{{law_literal(law)}, {len(A)}, {literal(nu)}, "
                 f"{matrix_literal(A)},\n     {matrix_literal(B)},\n"
                 f"     {literal(true_value(law, A, B, nu))}, {literal(direct(law, A, B, W, nu))}}},\n")
    body += "};\n\n"
    body += (
        "// One law from nu = 2^1000 on: p, nu, A and B in lower form (p*p values,\n"
        "// the rest zero) and the true value.\n"
        "struct WishartBeyondRangeCase {\n  bool inverse;\n  int p;\n  double nu;\n"
        "  double a[144], b[144];\n  double value;\n};\n\n"
        "const WishartBeyondRangeCase k_wishart_beyond_range[] = {\n")
    for law, A, B, nu in beyond_range_inputs(random.Random(20270101)):
        assert solved(law, A, B) is not None and nu >= HUGE_DOF
        body += (f"    {{{law_literal(law)}, {len(A)}, {literal(nu)},\n"
                 f"     {wrapped(row([v for r in A for v in r]))},\n"
                 f"     {wrapped(row([v for r in B for v in r]))},\n"
                 f"     {literal(true_value(law, A, B, nu))}}},\n")
    body += "};\n"
    write_header("wishart_cases.h", "wishart.py", body)


def call(lib, law, A, B, nu):
    p = len(A)
    fn = getattr(lib, "comp_" + law + "_logpdf")
    fn.restype = None
    arr = ctypes.c_double * (p * p)
    r = ctypes.c_double()
    work = arr()
    fn(ctypes.byref(r), arr(*[v for x in A for v in x]), arr(*[v for x in B for v in x]),
       ctypes.c_double(nu), p, 122, 122, work)
    return r.value


def accuracy(lib):
    """Rows (entry point, worst error on ordinary inputs, worst error on
    extreme inputs) for the built library `lib` (a ctypes.CDLL), with
    error |got - true| / max(1, |true|) against mpmath.  Ordinary: random
    well-conditioned factors, p = 2..5, nu from p - 1/2 to p + 60;
    extreme: nu from the threshold to the largest double near the mode, and
    beyond 2^1000 far from it, with exact solves."""
    rng = random.Random(11)
    ordinary = near_inputs(rng) + near_inputs(rng)
    extreme = huge_dof_inputs(rng, 40) + beyond_range_inputs(rng)
    rows = []
    for law in ("wishart", "inv_wishart"):
        worst = [0.0, 0.0]
        for A, B, nu in ordinary:
            t = true_value(law, A, B, nu)
            worst[0] = max(worst[0], float(abs(call(lib, law, A, B, nu) - t) / max(1, abs(t))))
        for case_law, A, B, nu in extreme:
            if case_law == law:
                t = true_value(law, A, B, nu)
                worst[1] = max(worst[1], float(abs(call(lib, law, A, B, nu) - t) / max(1, abs(t))))
        rows.append(("comp_" + law + "_logpdf", worst[0], worst[1]))
    return rows


if __name__ == "__main__":
    main()
