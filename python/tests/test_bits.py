"""The package's values are the C batch entry points' bits on the same
arrays.  The direct calls hand the C function the caller's own strided
arrays (increment 3 for x, 0 for a scalar, a row stride wider than d for
points), so they also show that the package's copies pass the same numbers
in the same order."""
import numpy as np
import pytest

import logpdf
from conftest import lower_factors, pointer, same_bits

N = 257
SPECIAL = [0.0, -0.0, 1.0, -1.0, np.inf, -np.inf, np.nan, 1e-300, 1e300]


def strided_points(rng, low, high):
    """N points, every third element of a longer array, special values
    first."""
    base = rng.uniform(low, high, 3 * N)
    base[:3 * len(SPECIAL):3] = SPECIAL
    return base[::3]


# name, C entry point, parameters as (values or None for the points).
SCALAR_LAWS = [
    ("std_normal", "comp_std_normal_logpdf_n", []),
    ("zero_mean_normal", "comp_zero_mean_normal_logpdf_n", [2.5]),
    ("normal", "comp_normal_logpdf_n", ["array", 0.5]),
    ("tr2sdnormal", "tr2sdnormal_logpdf_n", [0.3, "array", -1.0, 2.0]),
    ("beta", "comp_beta_logpdf_n", [2.5, "array"]),
    ("gen_beta", "comp_gen_beta_logpdf_n", [2.5, 4.0, -1.0, "array"]),
    ("gamma", "comp_gamma_logpdf_n", ["array", 0.5]),
    ("inv_gamma", "comp_inv_gamma_logpdf_n", [3.0, "array"]),
]


@pytest.mark.parametrize("name, entry, parameters", SCALAR_LAWS,
                         ids=[law[0] for law in SCALAR_LAWS])
def test_scalar_law_bits(name, entry, parameters, c, rng):
    x = strided_points(rng, -0.5, 3.0)
    values = [rng.uniform(1.0, 4.0, N) if p == "array" else p
              for p in parameters]
    got = getattr(logpdf, name)(x, *values)

    expected = np.empty(N)
    arrays = [np.atleast_1d(np.asarray(value, dtype=np.float64))
              for value in values]
    arguments = [pointer(x), x.strides[0] // 8]
    for array in arrays:
        arguments += [pointer(array), 1 if array.size > 1 else 0]
    getattr(c, entry)(pointer(expected), N, *arguments)
    assert same_bits(got, expected)


def test_dirichlet_bits(c, rng):
    alpha = np.array([0.5, 1.0, 2.5, 4.0])
    wide = rng.dirichlet(alpha + 1, (N, 2)).reshape(N, 8)
    x = wide[:, :4]  # rows 8 doubles apart
    x[0] = [0.0, 0.2, 0.3, 0.5]
    got = logpdf.dirichlet(x, alpha)
    expected = np.empty(N)
    c.comp_dirichlet_logpdf_n(pointer(expected), N, pointer(x), 8,
                              pointer(alpha), 4)
    assert same_bits(got, expected)


@pytest.mark.parametrize("lower", [True, False])
@pytest.mark.parametrize("with_mean", [True, False])
def test_mult_normal_bits(lower, with_mean, c, rng):
    d = 5
    factor = lower_factors(rng, 1, d)[0]
    factor = factor if lower else factor.T.copy()
    mu = rng.normal(0, 1, d)
    wide = rng.normal(0, 2, (N, d + 3))
    x = wide[:, :d]
    got = logpdf.mult_normal(x, factor, mu if with_mean else None, lower)
    expected, work = np.empty(N), np.empty((N, d))
    code = 122 if lower else 121
    if with_mean:
        c.comp_mult_normal_logpdf_n(pointer(expected), N, pointer(x), d + 3,
                                    pointer(mu), pointer(factor), d, code,
                                    pointer(work))
    else:
        c.comp_mult_normal_zero_mean_logpdf_n(pointer(expected), N, pointer(x),
                                              d + 3, pointer(factor), d, code,
                                              pointer(work))
    assert same_bits(got, expected)


@pytest.mark.parametrize("with_mean", [True, False])
def test_mixt_normal_bits(with_mean, c, rng):
    k = 3
    w, sigma, mu = np.array([0.1, 0.2, 0.7]), np.array([0.5, 1.0, 2.0]), \
        np.array([-1.0, 0.0, 2.0])
    x = strided_points(rng, -4, 4)
    got, got_components = logpdf.mixt_normal(
        x, w, sigma, mu if with_mean else None, components=True)
    expected, components = np.empty(N), np.empty((N, k))
    if with_mean:
        c.comp_mixt_normal_logpdf_n(pointer(expected), N, pointer(x), 3, k,
                                    pointer(w), pointer(mu), pointer(sigma),
                                    pointer(components))
    else:
        c.comp_mixt_zero_mean_normal_logpdf_n(pointer(expected), N,
                                              pointer(x), 3, k, pointer(w),
                                              pointer(sigma),
                                              pointer(components))
    assert same_bits(got, expected)
    assert same_bits(got_components, components)


@pytest.mark.parametrize("lower", [True, False])
@pytest.mark.parametrize("with_mean", [True, False])
def test_mixt_mult_normal_bits(lower, with_mean, c, rng):
    k, d = 4, 3
    w = np.array([0.4, 0.3, 0.2, 0.1])
    factors = lower_factors(rng, k, d)
    factors = factors if lower else factors.transpose(0, 2, 1).copy()
    means = rng.normal(0, 1, (k, d))
    wide = rng.normal(0, 2, (N, 2 * d))
    x = wide[:, :d]
    got, got_components = logpdf.mixt_mult_normal(
        x, w, factors, means if with_mean else None, lower, components=True)
    expected, components = np.empty(N), np.empty((N, k))
    work = np.empty((N, d))
    code = 122 if lower else 121
    if with_mean:
        c.comp_mixt_mult_normal_logpdf_n(
            pointer(expected), N, pointer(x), 2 * d, k, pointer(w),
            pointer(means), pointer(factors), d, code, pointer(components),
            pointer(work))
    else:
        c.comp_mixt_zero_mean_mult_normal_logpdf_n(
            pointer(expected), N, pointer(x), 2 * d, k, pointer(w),
            pointer(factors), d, code, pointer(components), pointer(work))
    assert same_bits(got, expected)
    assert same_bits(got_components, components)


@pytest.mark.parametrize("name, entry", [("wishart", "comp_wishart_logpdf"),
                                         ("inv_wishart",
                                          "comp_inv_wishart_logpdf")])
@pytest.mark.parametrize("x_lower, scale_lower", [(True, True), (False, True),
                                                  (True, False)])
def test_wishart_pair_bits(name, entry, x_lower, scale_lower, c, rng):
    p, nu = 4, 6.5
    x_factor, scale_factor = lower_factors(rng, 2, p)
    x_factor = x_factor if x_lower else x_factor.T.copy()
    scale_factor = scale_factor if scale_lower else scale_factor.T.copy()
    got = getattr(logpdf, name)(x_factor, scale_factor, nu, x_lower,
                                scale_lower)
    expected, work = np.empty(1), np.empty((p, p))
    getattr(c, entry)(pointer(expected), pointer(x_factor),
                      pointer(scale_factor), nu, p, 122 if x_lower else 121,
                      122 if scale_lower else 121, pointer(work))
    assert isinstance(got, float) and same_bits(got, expected[0])
