"""Random shapes and values through every wrapper: each call returns or raises
TarpoError, and the library touches no memory outside the arrays it was given
(run under AddressSanitizer by python/asan-check.sh, an overrun aborts)."""

import inspect

import numpy as np
import pytest

import tarpo

RNG = np.random.default_rng(99)
SPECIAL = np.array([np.nan, np.inf, -np.inf, 0.0, 1.0, -1.0, 1e300, -1e300, 0.5, 2.0**31])


def reals(size, sort=False):
    values = RNG.normal(scale=2.0, size=size)
    mask = RNG.random(size) < 0.2
    values[mask] = RNG.choice(SPECIAL, mask.sum())
    return np.sort(values) if sort and RNG.random() < 0.7 else values


def integers(size, low, high):
    values = RNG.integers(low, high + 1, size=size)
    mask = RNG.random(size) < 0.1
    values[mask] = RNG.choice([-(2**31), 2**31 - 1, -1, 0], mask.sum())
    return values


def size(high=7):
    return int(RNG.integers(0, high + 1))


def scalar():
    return float(RNG.choice(SPECIAL)) if RNG.random() < 0.3 else float(RNG.normal(1.0, 1.5))


def empirfunc():
    values = reals(size(), sort=True)
    out = np.full(values.size, -5, np.int32) if RNG.random() < 0.5 else None
    tarpo.empirfunc(values, reals(size(), sort=True), out=out)


def empircop():
    k = size(5)
    tarpo.empircop(integers((k, k), -3, 10))


def interpcop():
    k = size()
    tarpo.interpcop(reals(k, sort=True), reals(k, sort=True), integers(k, -2, k + 2),
                    reals(size()) * 0.5 + 0.5, reals(1) * 0.5 + 0.5)


def rank_correlations():
    n = size(9)
    ranks = integers(n, -1, n)
    for routine in (tarpo.rho_ec, tarpo.tau_ec):
        try:
            routine(ranks)
        except tarpo.TarpoError:
            pass


def joint_density():
    n, m = size(), size(4)
    out = np.ones((m, m)) if RNG.random() < 0.5 else None
    tarpo.joint_density(reals(n), reals(n), reals(m + 1, sort=True), reals(m + 1, sort=True),
                        scalar(), scalar(), out=out)


def get2peaks():
    n = size()
    with np.errstate(over="ignore"):
        coordinates = reals(n, sort=True) * RNG.choice([1.0, 1e12])
    tarpo.get2peaks(coordinates, reals(n), size(6))


def newton_solvers():
    family = RNG.choice(list(tarpo.FAMILIES))
    settings = dict(step_tol=abs(scalar()) * 1e-6, residual_tol=abs(scalar()) * 1e-6,
                    max_iter=int(RNG.integers(-1, 40)))
    tarpo.inverse_deriv_phi_bb(reals(size()), family, scalar(), scalar(), **settings)
    n = size()
    tarpo.get_random_w_b6(reals(n), reals(n), reals(1), scalar(), scalar(), **settings)


def positional(function):
    return [p for p in inspect.signature(function).parameters.values()
            if p.kind == p.POSITIONAL_OR_KEYWORD]


def value_routines():
    for function in (tarpo.phi_prime_bb1, tarpo.phi_prime_prime_bb6, tarpo.cond_b6_prob,
                     tarpo.host.phi_prime_bb1, tarpo.host.cond_b6_prob):
        function(*(reals(size(3)) if i == 0 else scalar()
                   for i in range(len(positional(function)))))
    n = size()
    tarpo.phi_prime_bb2(reals(n), reals(n), reals(1), workers=int(RNG.integers(1, 4)))
    tarpo.kernel2(reals(size()))


def workload_statistics():
    n = size(12)
    x, y = np.round(reals(n)), reals(n)
    policy = RNG.choice(tarpo.NAN_POLICIES)
    for call in (lambda: tarpo.kendall_tau(x, y, nan_policy=policy),
                 lambda: tarpo.spearman_rho(x, y, nan_policy=policy),
                 lambda: tarpo.corr(np.round(reals((n, size(4)))), RNG.choice(["kendall",
                                    "spearman"]), nan_policy=policy, workers=2),
                 lambda: tarpo.pseudo_observations(reals((n, 2)), nan_policy=policy),
                 lambda: tarpo.empirical_copula(x, y, reals(size()), reals(1),
                                                RNG.choice(["step", "bilinear"]),
                                                nan_policy=policy),
                 lambda: tarpo.empirical_copula_at_sample(x, y, nan_policy=policy),
                 lambda: tarpo.nested_gumbel_conditional(reals(n) * 0.5 + 0.5, 0.5, scalar(),
                                                         scalar(), random_state=n)):
        try:
            call()
        except ValueError:
            pass


def kreg():
    n, d, m = size(), size(3), size(4)
    try:
        tarpo.kreg(reals((n, d)), reals(n), reals((m, d)), int(RNG.integers(1, 8)), scalar())
    except tarpo.TarpoError:
        pass


@pytest.mark.parametrize("exercise", [empirfunc, empircop, interpcop, rank_correlations,
                                      joint_density, get2peaks, newton_solvers, value_routines,
                                      workload_statistics, kreg])
def test_random_arguments_stay_inside_the_arrays(exercise, capfd):
    for _ in range(150):
        exercise()
    capfd.readouterr()
