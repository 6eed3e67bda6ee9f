"""grad=True: the gradient of (seed * value).sum() with respect to every
argument, against central differences of the package's own values, and the
C gradient twins' bits on the same arrays."""
import math

import numpy as np
import pytest

import logpdf
from conftest import lower_factors, pointer, same_bits
from logpdf._arguments import Wanted

# Central differences with step h = 1e-6 * max(1, |a|): the truncation error
# is h^2 / 6 * |f'''|, below 1e-12 * |f'''| here, and the rounding error
# about eps * |sum of values| / h, at most 1e-9 for the sums below (|sum|
# < 20, eps 2.2e-16).  Every point sits at least 0.1 from a singularity of
# its law, where |f'''| stays below 1e4, so 1e-7 * max(1, |g|) bounds the
# difference from the exact partial with a wide margin, while a wrong term
# in a gradient moves it by far more.
TOLERANCE = 1e-7


def numeric_gradient(function, arguments, index, seed):
    """d/d arguments[index] of (seed * function(*arguments)).sum(), element
    by element."""
    base = np.array(arguments[index], dtype=np.float64)
    gradient = np.empty(base.shape)
    for cell in np.ndindex(base.shape):
        h = 1e-6 * max(1.0, abs(base[cell]))
        sums = []
        for step in (h, -h):
            moved = base.copy()
            moved[cell] += step
            shifted = list(arguments)
            shifted[index] = moved if moved.shape else float(moved)
            sums.append(np.sum(seed * np.asarray(function(*shifted))))
        gradient[cell] = (sums[0] - sums[1]) / (2 * h)
    return gradient


def spd_lower(rng, d):
    return lower_factors(rng, 1, d)[0]


def wishart_cases(rng):
    a, b = spd_lower(rng, 3), spd_lower(rng, 3)
    return [a, b, 6.5]


# law, keywords, arguments made from rng: the array arguments the
# gradient is taken for, in argument order.
CASES = [
    ("std_normal", {}, lambda r: [r.normal(0, 1, (3, 4))]),
    ("zero_mean_normal", {}, lambda r: [r.normal(0, 1, (3, 4)),
                                        r.uniform(0.5, 2, (1, 4))]),
    ("normal", {}, lambda r: [r.normal(0, 1, (3, 4)), r.normal(0, 1, (3, 1)),
                              1.7]),
    ("normal", {}, lambda r: [0.3, r.normal(0, 1, 5), r.uniform(0.5, 2, 5)]),
    ("tr2sdnormal", {}, lambda r: [r.uniform(-0.9, 1.4, 6), 0.2,
                                   r.uniform(0.5, 2, 6), -1.0, 1.5]),
    ("beta", {}, lambda r: [r.uniform(0.1, 0.9, (2, 3)), 2.5,
                            r.uniform(1.5, 4, 3)]),
    ("gen_beta", {}, lambda r: [r.uniform(-0.4, 1.4, 6), 2.5, 1.7, -0.5,
                                1.5]),
    ("gamma", {}, lambda r: [r.uniform(0.2, 4, 6), r.uniform(1, 4, 6), 0.7]),
    ("inv_gamma", {}, lambda r: [r.uniform(0.2, 4, 6), 3.0,
                                 r.uniform(0.5, 2, 6)]),
    ("dirichlet", {}, lambda r: [r.dirichlet([2, 3, 4], 5),
                                 np.array([1.5, 2.5, 3.5])]),
    ("mult_normal", {"lower": True},
     lambda r: [r.normal(0, 1, (2, 3, 4)), spd_lower(r, 4),
                r.normal(0, 1, 4)]),
    ("mult_normal", {"lower": False},
     lambda r: [r.normal(0, 1, (5, 3)), spd_lower(r, 3).T.copy()]),
    ("wishart", {}, wishart_cases),
    ("inv_wishart", {}, wishart_cases),
    ("mixt_normal", {}, lambda r: [r.normal(0, 2, (2, 3)),
                                   np.array([0.2, 0.5, 0.3]),
                                   np.array([0.7, 1.0, 2.0]),
                                   np.array([-1.0, 0.0, 1.5])]),
    ("mixt_normal", {}, lambda r: [r.normal(0, 2, 5),
                                   np.array([0.25, 0.75]),
                                   np.array([0.7, 2.0])]),
    ("mixt_mult_normal", {"lower": True},
     lambda r: [r.normal(0, 1.5, (6, 3)), np.array([0.2, 0.5, 0.3]),
                lower_factors(r, 3, 3), r.normal(0, 1, (3, 3))]),
    ("mixt_mult_normal", {"lower": False},
     lambda r: [r.normal(0, 1.5, (6, 2)), np.array([0.4, 0.6]),
                lower_factors(r, 2, 2).transpose(0, 2, 1).copy()]),
]


# The differences move mixture weights off a sum of 1.
@pytest.mark.filterwarnings("ignore::logpdf.LogpdfWarning")
@pytest.mark.parametrize("seeded", [False, True])
@pytest.mark.parametrize("law, keywords, make", CASES,
                         ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_gradient_against_central_differences(law, keywords, make, seeded,
                                              rng):
    arguments = make(rng)
    function = getattr(logpdf, law)
    value = function(*arguments, **keywords)
    seed = rng.uniform(-2, 2, np.shape(value)[-1:]) if seeded else 1.0
    got_value, grads = function(*arguments, **keywords, grad=True,
                                seed=seed if seeded else None)
    assert same_bits(got_value, value)
    assert len(grads) >= len(arguments)

    def evaluate(*moved):
        return function(*moved, **keywords)

    for index, argument in enumerate(arguments):
        expected = numeric_gradient(evaluate, arguments, index, seed)
        got = np.asarray(grads[index])
        assert got.shape == np.shape(argument)
        assert np.all(np.abs(got - expected)
                      <= TOLERANCE * np.maximum(1.0, np.abs(expected))), \
            (index, got, expected)
    assert all(g is None for g in grads[len(arguments):])


def test_a_broadcast_argument_gets_the_sum_over_its_axes(rng):
    x = rng.normal(0, 1, (4, 3))
    mu = rng.normal(0, 1, (1, 3))
    _, (grad_x, grad_mu, grad_sigma) = logpdf.normal(x, mu, 2.0, grad=True)
    _, (cells_x, cells_mu, cells_sigma) = logpdf.normal(
        x, np.broadcast_to(mu, (4, 3)).copy(), np.full((4, 3), 2.0),
        grad=True)
    assert same_bits(grad_x, cells_x)
    assert same_bits(grad_mu, cells_mu.sum(axis=0, keepdims=True))
    assert isinstance(grad_sigma, float)
    assert grad_sigma == pytest.approx(cells_sigma.sum(), rel=1e-14)


def test_scalar_arguments_give_floats():
    value, grads = logpdf.gamma(2.0, 3.0, 1.5, grad=True)
    assert isinstance(value, float)
    assert all(isinstance(g, float) for g in grads)


# law, C gradient twin, the parameters after x: a number (increment 0) or
# "array" for one value per point.
SCALAR_TWINS = [
    ("normal", "comp_normal_logpdf_n_grad", ["array", 0.5]),
    ("std_normal", "comp_std_normal_logpdf_n_grad", []),
    ("zero_mean_normal", "comp_zero_mean_normal_logpdf_n_grad", [1.5]),
    ("tr2sdnormal", "tr2sdnormal_logpdf_n_grad", [0.3, "array", -1.0, 2.0]),
    ("beta", "comp_beta_logpdf_n_grad", [2.5, "array"]),
    ("gen_beta", "comp_gen_beta_logpdf_n_grad", [2.5, 4.0, -1.0, "array"]),
    ("gamma", "comp_gamma_logpdf_n_grad", ["array", 0.5]),
    ("inv_gamma", "comp_inv_gamma_logpdf_n_grad", [3.0, "array"]),
]
N = 1000


@pytest.mark.parametrize("seeded", [False, True])
@pytest.mark.parametrize("name, entry, parameters", SCALAR_TWINS,
                         ids=[t[0] for t in SCALAR_TWINS])
def test_scalar_gradient_bits(name, entry, parameters, seeded, c, rng):
    x = rng.uniform(0.05, 0.95, N)
    x[:4] = [0.0, np.nan, -np.inf, 2.0]
    values = [rng.uniform(1.0, 4.0, N) if p == "array" else p
              for p in parameters]
    seed = rng.normal(0, 1, N) if seeded else None
    value, grads = getattr(logpdf, name)(x, *values, grad=True, seed=seed)

    arrays = [x] + [np.atleast_1d(np.asarray(v, dtype=np.float64))
                    for v in values]
    expected, arguments, cells = np.empty(N), [], []
    for array in arrays:
        arguments += [pointer(array), 1 if array.size > 1 else 0]
        cells.append(np.empty(N if array.size > 1 else 1))
    getattr(c, entry)(pointer(expected), N, *arguments,
                      None if seed is None else pointer(seed),
                      *(pointer(cell) for cell in cells))
    assert same_bits(value, expected)
    for got, cell in zip(grads, cells):
        assert same_bits(np.atleast_1d(got), cell)


@pytest.mark.parametrize("lower", [True, False])
@pytest.mark.parametrize("with_means", [True, False])
def test_multivariate_gradient_bits(lower, with_means, c, rng):
    k, d, n = 3, 4, 500
    factors = lower_factors(rng, k, d)
    factors = factors if lower else factors.transpose(0, 2, 1).copy()
    means = rng.normal(0, 1, (k, d))
    w = np.array([0.2, 0.3, 0.5])
    wide = rng.normal(0, 2, (n, d + 2))
    x = wide[:, :d]
    seed = rng.normal(0, 1, n)
    code = 122 if lower else 121

    value, grads = logpdf.mult_normal(x, factors[0], means[0] if with_means
                                      else None, lower, grad=True, seed=seed)
    expected, work = np.empty(n), np.empty((n, 2 * d))
    grad_x, grad_mu, grad_factor = np.empty((n, d)), np.empty(d), \
        np.empty((d, d))
    if with_means:
        c.comp_mult_normal_logpdf_n_grad(
            pointer(expected), n, pointer(x), d + 2, pointer(means[0]),
            pointer(factors[0]), d, code, pointer(work), pointer(seed),
            pointer(grad_x), pointer(grad_mu), pointer(grad_factor))
    else:
        c.comp_mult_normal_zero_mean_logpdf_n_grad(
            pointer(expected), n, pointer(x), d + 2, pointer(factors[0]), d,
            code, pointer(work), pointer(seed), pointer(grad_x),
            pointer(grad_factor))
    assert same_bits(value, expected)
    assert same_bits(grads[0], grad_x) and same_bits(grads[1], grad_factor)
    assert same_bits(grads[2], grad_mu) if with_means else grads[2] is None

    value, grads = logpdf.mixt_mult_normal(
        x, w, factors, means if with_means else None, lower, grad=True,
        seed=seed)
    components = np.empty((n, k))
    grad_w, grad_means, grad_factors = np.empty(k), np.empty((k, d)), \
        np.empty((k, d, d))
    if with_means:
        c.comp_mixt_mult_normal_logpdf_n_grad(
            pointer(expected), n, pointer(x), d + 2, k, pointer(w),
            pointer(means), pointer(factors), d, code, pointer(components),
            pointer(work), pointer(seed), pointer(grad_x), pointer(grad_w),
            pointer(grad_means), pointer(grad_factors))
    else:
        c.comp_mixt_zero_mean_mult_normal_logpdf_n_grad(
            pointer(expected), n, pointer(x), d + 2, k, pointer(w),
            pointer(factors), d, code, pointer(components), pointer(work),
            pointer(seed), pointer(grad_x), pointer(grad_w),
            pointer(grad_factors))
    assert same_bits(value, expected)
    assert same_bits(grads[0], grad_x) and same_bits(grads[1], grad_w)
    assert same_bits(grads[2], grad_factors)
    assert same_bits(grads[3], grad_means) if with_means \
        else grads[3] is None


@pytest.mark.parametrize("with_mu", [True, False])
def test_univariate_mixture_and_dirichlet_gradient_bits(with_mu, c, rng):
    n, k = 700, 3
    x = rng.normal(0, 2, n)
    w, mu, sigma = np.array([0.2, 0.3, 0.5]), rng.normal(0, 1, k), \
        rng.uniform(0.5, 2, k)
    value, grads = logpdf.mixt_normal(x, w, sigma, mu if with_mu else None,
                                      grad=True)
    expected, components = np.empty(n), np.empty((n, k))
    grad_x, grad_w, grad_mu, grad_sigma = (np.empty(n), np.empty(k),
                                           np.empty(k), np.empty(k))
    if with_mu:
        c.comp_mixt_normal_logpdf_n_grad(
            pointer(expected), n, pointer(x), 1, k, pointer(w), pointer(mu),
            pointer(sigma), pointer(components), None, pointer(grad_x),
            pointer(grad_w), pointer(grad_mu), pointer(grad_sigma))
    else:
        c.comp_mixt_zero_mean_normal_logpdf_n_grad(
            pointer(expected), n, pointer(x), 1, k, pointer(w),
            pointer(sigma), pointer(components), None, pointer(grad_x),
            pointer(grad_w), pointer(grad_sigma))
    assert same_bits(value, expected)
    assert same_bits(grads[0], grad_x) and same_bits(grads[1], grad_w)
    assert same_bits(grads[2], grad_sigma)
    assert same_bits(grads[3], grad_mu) if with_mu else grads[3] is None

    alpha = np.array([0.5, 2.0, 3.5])
    points = rng.dirichlet(alpha, n)
    value, grads = logpdf.dirichlet(points, alpha, grad=True)
    grad_points, grad_alpha = np.empty((n, k)), np.empty(k)
    c.comp_dirichlet_logpdf_n_grad(pointer(expected), n, pointer(points), k,
                                   pointer(alpha), k, None,
                                   pointer(grad_points), pointer(grad_alpha))
    assert same_bits(value, expected)
    assert same_bits(grads[0], grad_points) and same_bits(grads[1],
                                                          grad_alpha)


@pytest.mark.parametrize("law, make", [
    ("normal", lambda r, n: ([r.normal(0, 1, n), 0.3, 1.7], {})),
    ("gamma", lambda r, n: ([r.uniform(0.1, 5, n), 2.5, r.uniform(1, 2, n)],
                            {})),
    ("mult_normal", lambda r, n: ([r.normal(0, 1, (n // 8, 8)),
                                   spd_lower(r, 8), r.normal(0, 1, 8)], {})),
    ("mixt_mult_normal", lambda r, n: ([r.normal(0, 1, (n // 4, 2)),
                                        np.array([0.5, 0.5]),
                                        lower_factors(r, 2, 2)], {})),
    ("mixt_normal", lambda r, n: ([r.normal(0, 1, n), np.array([0.5, 0.5]),
                                   np.array([1.0, 2.0])], {})),
])
def test_many_blocks_give_the_same_bits_for_any_thread_count(law, make, rng):
    """Several blocks: the per-point cells those of one C call, the shared
    gradients the correctly rounded sum of the blocks' compensated sums,
    whatever the number of threads."""
    arguments, keywords = make(rng, 5 * 32768 + 11)
    function = getattr(logpdf, law)
    seed = rng.uniform(0, 2, np.shape(function(*arguments)))
    one = function(*arguments, grad=True, seed=seed, threads=1)
    for threads in (2, 7):
        many = function(*arguments, grad=True, seed=seed, threads=threads)
        assert same_bits(one[0], many[0])
        for a, b in zip(one[1], many[1]):
            assert (a is None and b is None) or same_bits(a, b)


def test_shared_gradient_over_blocks_is_the_sum_of_the_point_cells(rng):
    """sigma shared by 5 blocks of points against the exact sum of the
    per-point cells that a per-point sigma gets: each block's compensated
    sum is within 2 ulps of its exact sum plus m * 2^-104 * (the sum of its
    terms' magnitudes), and the correctly rounded total of the blocks adds
    half an ulp of the total."""
    block, n = 32768, 5 * 32768 + 11
    x = rng.normal(0, 1, n)
    _, (_, _, shared) = logpdf.normal(x, 0.3, 1.7, grad=True)
    _, (_, _, cells) = logpdf.normal(x, 0.3, np.full(n, 1.7), grad=True)
    exact = math.fsum(cells)
    bound = 0.5 * np.spacing(abs(exact))
    for start in range(0, n, block):
        terms = cells[start:start + block]
        bound += 2 * np.spacing(abs(math.fsum(terms))) \
            + terms.size * 2.0 ** -104 * np.abs(terms).sum()
    assert abs(shared - exact) <= bound


def test_seed_that_does_not_broadcast_is_refused(rng):
    with pytest.raises(ValueError, match="^seed: shape"):
        logpdf.normal(rng.normal(0, 1, 5), 0.0, 1.0, grad=True,
                      seed=np.ones(4))
    with pytest.raises(ValueError, match="^grad: "):
        logpdf.normal(1.0, 0.0, 1.0, grad=1)


def test_components_and_out_with_grad(rng):
    x = rng.normal(0, 1, (7, 2))
    w, factors = np.array([0.4, 0.6]), lower_factors(rng, 2, 2)
    out = np.empty(7)
    (value, components), grads = logpdf.mixt_mult_normal(
        x, w, factors, components=True, grad=True, out=out)
    plain, plain_components = logpdf.mixt_mult_normal(x, w, factors,
                                                      components=True)
    assert value is out and same_bits(value, plain)
    assert same_bits(components, plain_components)
    assert [np.shape(g) for g in grads[:3]] == [(7, 2), (2,), (2, 2, 2)]


# The mixture weights of CASES add up to 1 but not always exactly.
@pytest.mark.filterwarnings("ignore::logpdf.LogpdfWarning")
@pytest.mark.parametrize("law, keywords, make", CASES,
                         ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_one_wanted_gradient_has_the_bits_of_the_full_call(law, keywords,
                                                           make, rng):
    """The package's own callers ask for some gradients only: the twins get
    null pointers for the rest.  Each argument alone keeps the bits of the
    call that forms every gradient (a flag taken in the wrong order, C's
    mu before factor, say, gives another argument's cells or None), and
    the others come back None."""
    arguments = make(rng)
    function = getattr(logpdf, law)
    value, full = function(*arguments, **keywords, grad=True)
    for index in range(len(arguments)):
        flags = Wanted(i == index for i in range(len(arguments)))
        got_value, grads = function(*arguments, **keywords, grad=flags)
        assert same_bits(got_value, value)
        assert same_bits(grads[index], full[index]), index
        assert all(g is None for i, g in enumerate(grads[:len(arguments)])
                   if i != index)
