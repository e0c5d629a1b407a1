"""Generator derivatives, their inversion and the nested Gumbel routines."""

import math

import numpy as np
import pytest

import tarpo

LOG2 = math.log(2.0)


@pytest.mark.parametrize("function, arguments, expected", [
    (tarpo.phi_prime_bb1, (0.5, 2, 1), -8.0),
    (tarpo.phi_prime_prime_bb1, (0.5, 2, 1), 64.0),
    (tarpo.phi_prime_bb1, (0.5, 1, 2), -16.0),     # argument order t, delta, theta
    (tarpo.phi_prime_bb7, (0.5, 1, 1), -4.0),
    (tarpo.phi_prime_prime_bb7, (0.5, 1, 1), 16.0),
    (tarpo.phi_prime_bb3, (0.5, 2, 1), -16.0),
    (tarpo.phi_prime_bb6, (0.5, 1, 2), -4 / 3),
    (tarpo.phi_prime_bb6, (0.5, 2, 1), -4 * LOG2),
    (tarpo.phi_prime_gumbel, (0.5, 2), -4 * LOG2),
    (tarpo.phi_prime_gumbel, (0.5, 1), -2.0),
    (tarpo.phi_prime_prime_gumbel, (0.5, 1), 4.0),
    (tarpo.kc_gumbel, (0.5, 2), 0.5 + 0.25 * LOG2),
    (tarpo.prime_kc_gumbel, (1.0, 4), 0.75),
])
def test_generator_values(function, arguments, expected):
    assert function(*arguments) == pytest.approx(expected, rel=1e-14)


@pytest.mark.parametrize("first, second, parameters", [
    (tarpo.phi_prime_bb1, tarpo.phi_prime_prime_bb1, (1.7, 0.8)),
    (tarpo.phi_prime_bb2, tarpo.phi_prime_prime_bb2, (1.3, 0.6)),
    (tarpo.phi_prime_bb3, tarpo.phi_prime_prime_bb3, (0.9, 1.4)),
    (tarpo.phi_prime_bb6, tarpo.phi_prime_prime_bb6, (1.5, 2.2)),
    (tarpo.phi_prime_bb7, tarpo.phi_prime_prime_bb7, (1.2, 1.8)),
    (tarpo.phi_prime_gumbel, tarpo.phi_prime_prime_gumbel, (2.5,)),
    (tarpo.kc_gumbel, tarpo.prime_kc_gumbel, (2.5,)),
])
def test_each_second_function_is_the_derivative_of_the_first(first, second, parameters):
    t = np.linspace(0.1, 0.9, 9)
    h = 1e-6
    numeric = (first(t + h, *parameters) - first(t - h, *parameters)) / (2 * h)
    np.testing.assert_allclose(second(t, *parameters), numeric, rtol=1e-6)


def test_value_routines_broadcast_like_ufuncs():
    t = np.linspace(0.1, 0.9, 6).reshape(2, 3)
    delta = np.array([[1.5], [2.5]])
    grid = tarpo.phi_prime_bb1(t, delta, 0.7)
    assert grid.shape == (2, 3) and grid.dtype == np.float64
    assert grid[1, 2] == tarpo.phi_prime_bb1(t[1, 2], 2.5, theta=0.7)
    assert isinstance(tarpo.kc_gumbel(0.5, 2.0), np.float64)
    assert tarpo.kc_gumbel(t[:, ::2], 2).shape == (2, 2)           # strided input
    assert tarpo.phi_prime_gumbel([], 2.0).shape == (0,)
    # IEEE results of the closed form pass through
    assert math.isnan(tarpo.phi_prime_bb3(1.0, 2.0, 1.5))


def test_inverse_deriv_phi_bb_round_trip_for_every_family():
    t = np.linspace(0.15, 0.85, 8)
    for family, delta, theta, derivative in [
        ("bb1", 1.4, 0.9, tarpo.phi_prime_bb1), ("bb2", 1.2, 0.7, tarpo.phi_prime_bb2),
        ("bb3", 1.3, 1.6, tarpo.phi_prime_bb3), ("bb6", 1.4, 1.3, tarpo.phi_prime_bb6),
        ("bb7", 1.5, 1.2, tarpo.phi_prime_bb7),
    ]:
        targets = derivative(t, delta, theta)
        solved, status = tarpo.inverse_deriv_phi_bb(targets, family, delta, theta)
        np.testing.assert_allclose(solved, t, rtol=1e-8, err_msg=family)
        assert (status != 0).all(), family  # 2 is fine: the residual is at rounding level
    solved, status = tarpo.inverse_deriv_phi_bb([0.3, 0.6, 0.9], 9, 1.0, step_tol=1e-10,
                                               residual_tol=1e-10)
    np.testing.assert_allclose(solved, [0.0872, 0.2525, 0.5875], atol=5e-4)
    assert status.tolist() == [1, 1, 1]


def test_inverse_deriv_phi_bb_warm_start_and_codes():
    solved, status = tarpo.inverse_deriv_phi_bb([-2.0, -2.0], "gumbel", 2.0, step_tol=1e-8,
                                               residual_tol=1e-3, max_iter=50)
    assert status.tolist() == [3, 1]
    np.testing.assert_allclose(solved, 0.567143, atol=1e-5)
    solved, status = tarpo.inverse_deriv_phi_bb(np.full((2, 2), -4.0), 1, 1.0, 1.0, max_iter=0)
    assert solved.shape == (2, 2) and (solved == 0.5).all() and (status == 0).all()


def test_cond_b6_prob_limits_and_density():
    prob, density = tarpo.cond_b6_prob(0.3, 0.6, 0.4, 1.0, 1.0)
    assert prob == pytest.approx(0.4, abs=1e-12) and density == pytest.approx(1.0, abs=1e-12)
    w = np.linspace(0.05, 0.95, 10)
    prob, density = tarpo.cond_b6_prob(0.3, 0.6, w, 1.5, 2.5)
    assert prob.shape == density.shape == (10,)
    assert np.all(np.diff(prob) > 0) and np.all((prob > 0) & (prob < 1))
    h = 1e-6
    upper, _ = tarpo.cond_b6_prob(0.3, 0.6, w + h, 1.5, 2.5)
    lower, _ = tarpo.cond_b6_prob(0.3, 0.6, w - h, 1.5, 2.5)
    np.testing.assert_allclose(density, (upper - lower) / (2 * h), rtol=1e-6)
    assert tarpo.cond_b6_prob(0.3, 0.6, 1.0, 1.5, 2.5)[0] == pytest.approx(1.0, abs=1e-12)


def test_get_random_w_b6_inverts_the_conditional_distribution():
    targets = np.random.default_rng(5).uniform(0.02, 0.98, 50)
    w, status = tarpo.get_random_w_b6(targets, 0.3, 0.7, 1.5, 2.5)
    assert w.shape == status.shape == (50,) and status.dtype == np.int32
    assert (status != 0).all()
    np.testing.assert_allclose(tarpo.cond_b6_prob(0.3, 0.7, w, 1.5, 2.5)[0], targets, atol=1e-9)
    # pairs broadcast with the targets
    w2, _ = tarpo.get_random_w_b6(targets[:3], [0.3, 0.3, 0.3], 0.7, 1.5, 2.5)
    np.testing.assert_array_equal(w2, w[:3])
    w, status = tarpo.get_random_w_b6([0.5], 0.3, 0.7, 1.5, 2.5, step_tol=2.0, residual_tol=2.0)
    assert (w.tolist(), status.tolist()) == ([0.5], [1])
