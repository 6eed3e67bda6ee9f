"""logpdf.torch: gradcheck on every law, the gradients of torch.distributions'
autograd on ordinary inputs, and the inputs where torch's are NaN or wrong."""
import subprocess
import sys

import mpmath
import numpy as np
import pytest
import torch
import torch.distributions as dist

import logpdf
import logpdf.torch as lt
from conftest import lower_factors, same_bits


def tensor(array, requires_grad=True):
    return torch.tensor(np.asarray(array, dtype=np.float64),
                        requires_grad=requires_grad)


def factors_of(rng, k, d, lower):
    factors = lower_factors(rng, k, d)
    return factors if lower else factors.transpose(0, 2, 1).copy()


# law, keywords, arguments from rng (each becomes a tensor that requires
# its gradient).
GRADCHECK_CASES = [
    ("std_normal", {}, lambda r: [r.normal(0, 1, 5)]),
    ("zero_mean_normal", {}, lambda r: [r.normal(0, 1, (2, 3)),
                                        r.uniform(0.5, 2, 3)]),
    ("normal", {}, lambda r: [r.normal(0, 1, (4, 1)), r.normal(0, 1, 3),
                              np.array(1.3)]),
    ("tr2sdnormal", {}, lambda r: [r.uniform(-0.9, 1.4, 5), np.array(0.2),
                                   r.uniform(0.5, 2, 5), np.array(-1.0),
                                   np.array(1.5)]),
    ("beta", {}, lambda r: [r.uniform(0.1, 0.9, 5), np.array(2.5),
                            r.uniform(1.5, 4, 5)]),
    ("gen_beta", {}, lambda r: [r.uniform(-0.4, 1.4, 5), np.array(2.5),
                                np.array(1.7), np.array(-0.5),
                                np.array(1.5)]),
    ("gamma", {}, lambda r: [r.uniform(0.2, 4, 5), np.array(2.5),
                             r.uniform(0.5, 2, 5)]),
    ("inv_gamma", {}, lambda r: [r.uniform(0.2, 4, 5), r.uniform(1, 4, 5),
                                 np.array(0.7)]),
    ("dirichlet", {}, lambda r: [r.dirichlet([2, 3, 4, 5], 4),
                                 np.array([1.5, 2.5, 3.5, 0.8])]),
    ("wishart", {"x_lower": True, "scale_lower": False},
     lambda r: [factors_of(r, 1, 3, True)[0], factors_of(r, 1, 3, False)[0],
                np.array(5.5)]),
    ("inv_wishart", {"x_lower": False, "scale_lower": True},
     lambda r: [factors_of(r, 1, 3, False)[0], factors_of(r, 1, 3, True)[0],
                np.array(4.5)]),
    ("mixt_normal", {}, lambda r: [r.normal(0, 2, 6),
                                   r.dirichlet(np.ones(8)),
                                   r.uniform(0.5, 2, 8), r.normal(0, 1, 8)]),
    ("mixt_normal", {}, lambda r: [r.normal(0, 2, 6), np.array([0.3, 0.7]),
                                   np.array([0.8, 1.9])]),
]
for _lower in (True, False):
    for _d in (1, 4, 16):
        GRADCHECK_CASES.append(
            ("mult_normal", {"lower": _lower},
             lambda r, d=_d, lower=_lower: [r.normal(0, 1, (3, d)),
                                            factors_of(r, 1, d, lower)[0],
                                            r.normal(0, 1, d)]))
    GRADCHECK_CASES.append(
        ("mult_normal", {"lower": _lower},
         lambda r, lower=_lower: [r.normal(0, 1, (3, 2)),
                                  factors_of(r, 1, 2, lower)[0]]))
    for _k, _d in ((1, 2), (3, 5), (8, 16)):
        GRADCHECK_CASES.append(
            ("mixt_mult_normal", {"lower": _lower},
             lambda r, k=_k, d=_d, lower=_lower: [
                 r.normal(0, 1, (3, d)), r.dirichlet(np.ones(k)),
                 factors_of(r, k, d, lower), r.normal(0, 0.5, (k, d))]))
    GRADCHECK_CASES.append(
        ("mixt_mult_normal", {"lower": _lower},
         lambda r, lower=_lower: [r.normal(0, 1, (4, 3)),
                                  np.array([0.25, 0.75]),
                                  factors_of(r, 2, 3, lower)]))


def case_id(case):
    law, keywords, make = case
    shapes = "x".join(str(np.shape(a)[-1]) if np.ndim(a) else "s"
                      for a in make(np.random.default_rng(0)))
    return f"{law}-{keywords.get('lower', '')}-{shapes}"


# gradcheck's finite differences move the mixture weights off a sum of 1.
@pytest.mark.filterwarnings("ignore::logpdf.LogpdfWarning")
@pytest.mark.parametrize("law, keywords, make", GRADCHECK_CASES,
                         ids=[case_id(c) for c in GRADCHECK_CASES])
def test_gradcheck(law, keywords, make, rng):
    arguments = [tensor(a) for a in make(rng)]
    function = getattr(lt, law)
    assert torch.autograd.gradcheck(
        lambda *a: function(*a, **keywords), arguments)


def relative_to_largest(got, expected):
    """The largest difference over the largest magnitude of the expected
    gradient: both sides round each term of the gradient to a few ulps of
    the largest term on these well-conditioned inputs."""
    got, expected = got.detach().numpy(), expected.detach().numpy()
    return np.max(np.abs(got - expected)) / np.max(np.abs(expected))


def by_hand_inverse_gamma(x, alpha, beta):
    return alpha * torch.log(beta) - torch.lgamma(alpha) \
        - (alpha + 1) * torch.log(x) - beta / x


def mixture(w_logits, means, factors):
    return dist.MixtureSameFamily(
        dist.Categorical(logits=w_logits),
        dist.MultivariateNormal(means, scale_tril=factors))


# ours(*tensors), theirs(*tensors), arguments from rng.
PEER_CASES = [
    ("normal", lambda x, m, s: lt.normal(x, m, s),
     lambda x, m, s: dist.Normal(m, s).log_prob(x),
     lambda r: [r.normal(0, 2, 200), r.normal(0, 1, 200),
                r.uniform(0.3, 3, 200)]),
    ("beta", lambda x, a, b: lt.beta(x, a, b),
     lambda x, a, b: dist.Beta(a, b).log_prob(x),
     lambda r: [r.uniform(0.05, 0.95, 200), r.uniform(0.5, 5, 200),
                r.uniform(0.5, 5, 200)]),
    ("gamma", lambda x, a, b: lt.gamma(x, a, b),
     lambda x, a, b: dist.Gamma(a, b).log_prob(x),
     lambda r: [r.uniform(0.1, 5, 200), r.uniform(0.5, 5, 200),
                r.uniform(0.5, 3, 200)]),
    ("inv_gamma", lambda x, a, b: lt.inv_gamma(x, a, b), by_hand_inverse_gamma,
     lambda r: [r.uniform(0.1, 5, 200), r.uniform(0.5, 5, 200),
                r.uniform(0.5, 3, 200)]),
    ("dirichlet", lambda x, a: lt.dirichlet(x, a),
     lambda x, a: dist.Dirichlet(a).log_prob(x),
     lambda r: [r.dirichlet([2, 3, 4, 5], 200),
                np.array([1.5, 2.5, 3.5, 0.8])]),
]
for _d in (2, 8, 16):
    PEER_CASES.append(
        (f"mult_normal-{_d}", lambda x, m, f: lt.mult_normal(x, f, m),
         lambda x, m, f: dist.MultivariateNormal(m, scale_tril=f).log_prob(x),
         lambda r, d=_d: [r.normal(0, 1, (100, d)), r.normal(0, 1, d),
                          factors_of(r, 1, d, True)[0]]))
for _k, _d in ((3, 2), (8, 8)):
    PEER_CASES.append(
        (f"mixt_mult_normal-{_k}-{_d}",
         lambda x, t, m, f: lt.mixt_mult_normal(x, torch.softmax(t, 0),
                                                torch.tril(f), m),
         lambda x, t, m, f: mixture(t, m, torch.tril(f)).log_prob(x),
         lambda r, k=_k, d=_d: [r.normal(0, 1.5, (100, d)),
                                r.normal(0, 0.5, k), r.normal(0, 1, (k, d)),
                                factors_of(r, k, d, True)]))


@pytest.mark.filterwarnings("ignore::logpdf.LogpdfWarning")
@pytest.mark.parametrize("name, ours, theirs, make", PEER_CASES,
                         ids=[c[0] for c in PEER_CASES])
def test_gradients_agree_with_torch_distributions(name, ours, theirs, make,
                                                  rng):
    arrays = make(rng)
    shape = ours(*[tensor(a, False) for a in arrays]).shape
    seed = tensor(rng.uniform(0.5, 1.5, tuple(shape)), False)
    results = []
    for function in (ours, theirs):
        arguments = [tensor(a) for a in arrays]
        value = function(*arguments)
        (seed * value).sum().backward()
        results.append((value, [a.grad for a in arguments]))
    (our_value, our_grads), (their_value, their_grads) = results
    assert relative_to_largest(our_value, their_value) <= 1e-12
    for got, expected in zip(our_grads, their_grads):
        assert relative_to_largest(got, expected) <= 1e-12


def test_normal_where_torch_gives_nan():
    """x - mu and sigma of 1e200: torch squares them and its value and the
    sigma gradient are NaN; z = 1 exactly, so d/dx = -z / sigma = -1e-200,
    d/dmu = 1e-200, d/dsigma = (z^2 - 1) / sigma = 0.  At 1e-200, where
    the squares underflow, likewise with 1e200."""
    for scale in (1e200, 1e-200):
        ours = [tensor(v) for v in (scale, 0.0, scale)]
        theirs = [tensor(v) for v in (scale, 0.0, scale)]
        lt.normal(*ours).backward()
        value = dist.Normal(theirs[1], theirs[2]).log_prob(theirs[0])
        value.backward()
        assert torch.isnan(value) and torch.isnan(theirs[2].grad)
        assert [a.grad.item() for a in ours] == [-1 / scale, 1 / scale, 0.0]


def test_gamma_and_dirichlet_where_torch_loses_the_digits():
    """Huge shapes near the mode: torch's d/dalpha = ln beta + ln x -
    psi(alpha) and psi(S) - psi(alpha_j) + ln x_j subtract digammas of
    some 23 and 19 that agree to 10 and 8 digits, so it keeps about 6 and
    8; the library's keep 13 (against 40-digit mpmath)."""
    mpmath.mp.dps = 40
    alpha, rate = 1e10, 1e10
    arguments = [tensor(v) for v in (1.0, alpha, rate)]
    theirs = [tensor(v) for v in (1.0, alpha, rate)]
    lt.gamma(*arguments).backward()
    dist.Gamma(theirs[1], theirs[2]).log_prob(theirs[0]).backward()
    exact = float(mpmath.log(rate) - mpmath.digamma(alpha))
    assert abs(arguments[1].grad.item() - exact) <= 1e-13 * abs(exact)
    assert abs(theirs[1].grad.item() - exact) > 1e-7 * abs(exact)

    concentrations = [1e8, 3e8]
    x = [0.25, 0.75]
    ours = tensor(concentrations)
    theirs = tensor(concentrations)
    lt.dirichlet(tensor(x, False), ours).backward()
    dist.Dirichlet(theirs).log_prob(tensor(x, False)).backward()
    total = mpmath.mpf(sum(concentrations))
    for j in range(2):
        exact = float(mpmath.digamma(total) - mpmath.digamma(
            concentrations[j]) + mpmath.log(x[j]))
        assert abs(ours.grad[j].item() - exact) <= 1e-12 * abs(exact)
        assert abs(theirs.grad[j].item() - exact) > 1e-10 * abs(exact)


def test_refuses_other_dtypes_and_importing_logpdf_needs_no_torch():
    with pytest.raises(ValueError, match="^x: a torch.float32 tensor"):
        lt.std_normal(torch.zeros(3))
    code = ("import sys, logpdf; logpdf.normal(0.0, 0.0, 1.0, grad=True); "
            "print('torch' in sys.modules)")
    printed = subprocess.run([sys.executable, "-c", code], check=True,
                             capture_output=True, text=True).stdout
    assert printed.strip() == "False"


def test_backward_after_an_input_changed_in_place_is_refused():
    mu = tensor([0.5])
    x = tensor([1.0, 2.0], False)
    value = lt.normal(x, mu, 1.0)
    x.add_(1.0)
    with pytest.raises(RuntimeError, match="modified by an inplace"):
        value.sum().backward()


# law, arguments from rng, the numpy function's keywords: per-point and
# shared arguments, and a mixture whose C twin takes its flags in another
# order than the Python arguments.
BACKWARD_CASES = [
    ("normal", lambda r: [r.normal(0, 1, (3, 4)), r.normal(0, 1, 4),
                          np.array(1.7)], {}),
    ("gamma", lambda r: [r.uniform(0.2, 4, 6), r.uniform(1, 4, 6),
                         np.array(0.7)], {}),
    ("mixt_mult_normal", lambda r: [r.normal(0, 1.5, (6, 3)),
                                    np.array([0.25, 0.25, 0.5]),
                                    factors_of(r, 3, 3, False),
                                    r.normal(0, 1, (3, 3))],
     {"lower": False}),
]
# How the loss is formed from the value, the seed of the numpy call that
# gives its gradient, and whether the bits must be that call's: the sum's
# incoming gradient is an expanded 1 and ones_like's a 1 read through, both
# handed the gradient formed in forward; the negated sum and the mean get
# it times their constant; the weighted sum makes the seeded call.
LOSSES = [
    ("sum", lambda v, s: v.sum(), lambda s: None, True),
    ("ones", lambda v, s: v.backward(torch.ones_like(v), retain_graph=True),
     lambda s: None, True),
    ("negated", lambda v, s: -v.sum(), lambda s: -1.0, False),
    ("mean", lambda v, s: v.mean(), lambda s: np.full(s, 1.0 / np.prod(s)),
     False),
    ("seeded", lambda v, s: (v * tensor(np.linspace(-1, 2, np.prod(s))
                                        .reshape(s), False)).sum(),
     lambda s: np.linspace(-1, 2, np.prod(s)).reshape(s), True),
]


def within_ulps(got, expected, ulps):
    """Equal values (a zero of either sign for a zero) within ulps units in
    the last place of the expected ones."""
    return got.shape == expected.shape and np.all(
        np.abs(got - expected) <= ulps * np.spacing(np.abs(expected)))


@pytest.mark.parametrize("loss, form, seed_of, exact", LOSSES,
                         ids=[loss[0] for loss in LOSSES])
@pytest.mark.parametrize("law, make, keywords", BACKWARD_CASES,
                         ids=[case[0] for case in BACKWARD_CASES])
def test_backward_agrees_with_the_seeded_numpy_call(law, make, keywords,
                                                    loss, form, seed_of,
                                                    exact, rng):
    """Every argument but the first needs its gradient: each gets the bits
    of the numpy grad=True call with the loss's seed, or for a constant
    seed other than 1, c times the unseeded gradient: a per-point cell
    within 2.5 ulps of the exact c times the partial, as is the seeded
    cell, and a shared one c times a compensated sum within 2 ulps of the
    exact sum, against the seeded call's compensated sum of c times each
    (on these few well-scaled terms the sums' n * 2^-104 terms are far
    below an ulp): 8 ulps bound the difference.  The first argument gets
    none, and a second backward of the retained graph the same again."""
    arrays = make(rng)
    arguments = [tensor(arrays[0], False)] + [tensor(a) for a in arrays[1:]]
    value = getattr(lt, law)(*arguments, **keywords)
    _, expected = getattr(logpdf, law)(*arrays, **keywords, grad=True,
                                       seed=seed_of(tuple(value.shape)))
    for backward in range(2):
        for argument in arguments:
            argument.grad = None
        total = form(value, tuple(value.shape))
        if total is not None:
            total.backward(retain_graph=True)
        assert arguments[0].grad is None
        for argument, cells in zip(arguments[1:], expected[1:]):
            got, cells = argument.grad.numpy(), np.asarray(cells)
            assert same_bits(got, cells) if exact else \
                within_ulps(got, cells, 8), (backward, loss)


# law, arguments from rng (the points that meet the seed's special values
# first), keywords, which arguments require their gradient, and the numpy
# calls the backward makes: one when an argument summed over the points
# (mu broadcast along the rows, a shared parameter, mixt_mult_normal's
# points) needs its gradient, else none.  The normal's point 0 has
# d/dx = -z / sigma = -inf and d/dsigma = +inf at a finite value
# (z = 1e150, sigma = 1e-160), and its point 1 x = mu, zero partials that
# a negative seed turns to -0; the gamma's point 0 has
# d/dx = (alpha - 1) / x = +inf at x = 1e-310.
POINT_SEED_CASES = [
    ("normal-per-point", "normal",
     lambda r: [np.r_[1e-10, 0.5, r.normal(0, 1, 6)],
                np.r_[0.0, 0.5, r.normal(0, 1, 6)],
                np.r_[1e-160, 1.0, r.uniform(0.5, 2, 6)]],
     {}, (True, True, True), 0),
    ("gamma-per-point", "gamma",
     lambda r: [np.r_[1e-310, r.uniform(0.2, 4, 7)],
                np.r_[3.0, r.uniform(0.5, 4, 7)],
                r.uniform(0.5, 2, 8)],
     {}, (True, True, True), 0),
    ("normal-broadcast-mu", "normal",
     lambda r: [r.normal(0, 1, (2, 4)), r.normal(0, 1, 4),
                r.uniform(0.5, 2, (2, 4))],
     {}, (True, True, True), 1),
    ("mult_normal-x", "mult_normal",
     lambda r: [r.normal(0, 1, (8, 3)), factors_of(r, 1, 3, False)[0],
                r.normal(0, 1, 3)],
     {"lower": False}, (True, False, False), 0),
    ("mult_normal-shared", "mult_normal",
     lambda r: [r.normal(0, 1, (8, 3)), factors_of(r, 1, 3, False)[0],
                r.normal(0, 1, 3)],
     {"lower": False}, (True, True, True), 1),
    ("dirichlet", "dirichlet",
     lambda r: [r.dirichlet([2, 3, 4], 8), np.array([1.5, 2.5, 0.8])],
     {}, (True, True), 1),
    ("mixt_normal", "mixt_normal",
     lambda r: [r.normal(0, 2, 8), np.array([0.25, 0.25, 0.5]),
                r.uniform(0.5, 2, 3), r.normal(0, 1, 3)],
     {}, (True, True, True, True), 1),
    ("mixt_mult_normal", "mixt_mult_normal",
     lambda r: [r.normal(0, 1.5, (8, 2)), np.array([0.25, 0.75]),
                factors_of(r, 2, 2, True), r.normal(0, 1, (2, 2))],
     {}, (True, True, True, True), 1),
]


def point_seed(shape):
    """A seed of 0 where the normal's and the gamma's partials are
    infinite (0 times inf: NaN), negative where the normal's are zero, a
    NaN, then values of both signs."""
    seed = np.linspace(-2.0, 3.0, int(np.prod(shape)))
    seed[:3] = [0.0, -1.5, np.nan]
    return seed.reshape(shape)


@pytest.mark.parametrize(
    "name, law, make, keywords, requires, numpy_calls", POINT_SEED_CASES,
    ids=[case[0] for case in POINT_SEED_CASES])
def test_backward_of_a_seed_per_point_has_the_seeded_bits(
        name, law, make, keywords, requires, numpy_calls, rng, monkeypatch):
    """An incoming gradient that differs from point to point: each
    argument gets the bits of the numpy grad=True call with that seed,
    zeros, negative values and a NaN among it, and the numpy function is
    called again only when an argument summed over the points needs its
    gradient.  A second backward of the retained graph gives the same."""
    arrays = make(rng)
    arguments = [tensor(a, needed) for a, needed in zip(arrays, requires)]
    value = getattr(lt, law)(*arguments, **keywords)
    seed = point_seed(tuple(value.shape))
    _, expected = getattr(logpdf, law)(*arrays, **keywords, grad=True,
                                       seed=seed)
    calls = []
    numpy_law = getattr(logpdf, law)
    monkeypatch.setattr(logpdf, law, lambda *a, **k: calls.append(k)
                        or numpy_law(*a, **k))
    value.backward(tensor(seed, False), retain_graph=True)
    assert len(calls) == numpy_calls
    got = [a.grad for a in arguments]
    for argument in arguments:
        argument.grad = None
    value.backward(tensor(seed, False))
    for backward in (got, [a.grad for a in arguments]):
        for grad, cells, needed in zip(backward, expected, requires):
            assert grad is None if not needed else \
                same_bits(grad.numpy(), cells)
