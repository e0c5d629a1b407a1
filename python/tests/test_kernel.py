"""Kernels and kernel regression, against statsmodels and a NumPy reference."""

import math

import numpy as np
import pytest
from statsmodels.nonparametric.kernel_regression import KernelReg

import tarpo

RNG = np.random.default_rng(7)
KERNEL_FUNCTIONS = [tarpo.kernel1, tarpo.kernel2, tarpo.kernel3, tarpo.kernel4, tarpo.kernel5,
                    tarpo.kernel6, tarpo.kernel7]


def test_kernels_at_a_few_points():
    x = np.array([0.0, 0.5, 1.0, -0.5, np.inf, np.nan])
    expected = [
        [0, 0.5, 0, 0, 0, 0],
        [0, math.cos(0.7853981625), 0, 0, 0, 0],
        [0, 0.5, 0, 0, 0, 0],
        [1, 0.5, 0, 1.5, 0, 0],
        [1, 0.25, 0, 2.25, 0, 0],
        [1, 0.125, 0, 3.375, 0, 0],
        [1, math.exp(-0.25), math.exp(-0.5), math.exp(0.25), 0, np.nan],
    ]
    for function, row in zip(KERNEL_FUNCTIONS, expected):
        np.testing.assert_allclose(function(x), row, rtol=1e-15, err_msg=function.__name__)


def reference_estimate(design, responses, evaluation, code, bandwidth):
    squared = ((evaluation[:, None, :] - design[None, :, :]) ** 2).sum(axis=2)
    argument = (np.sqrt(squared) if code <= 3 else squared) / bandwidth
    profiles = {
        1: lambda a: np.where((a > 0) & (a < 1), 0.5, 0.0),
        2: lambda a: np.where((a > 0) & (a < 1), np.cos(1.570796325 * a), 0.0),
        3: lambda a: np.where((a > 0) & (a < 1), 1 - a, 0.0),
        4: lambda a: np.where(a < 1, 1 - a, 0.0),
        5: lambda a: np.where(a < 1, (1 - a) ** 2, 0.0),
        6: lambda a: np.where(a < 1, (1 - a) ** 3, 0.0),
        7: lambda a: np.exp(-0.5 * a),
    }
    weights = profiles[code](argument)
    return weights @ responses / weights.sum(axis=1)


@pytest.mark.parametrize("code", range(1, 8))
def test_kreg_matches_the_weighted_average_in_three_coordinates(code):
    # unequal spreads per coordinate, so a transposed layout would show
    design = RNG.uniform(0, 1, size=(60, 3)) * [1.0, 0.2, 3.0]
    responses = design @ [1.0, -2.0, 0.5] + RNG.normal(scale=0.1, size=60)
    evaluation = RNG.uniform(0.2, 0.8, size=(15, 3)) * [1.0, 0.2, 3.0]
    bandwidth = 1.5 if code <= 3 else 2.0
    np.testing.assert_allclose(tarpo.kreg(design, responses, evaluation, code, bandwidth),
                               reference_estimate(design, responses, evaluation, code, bandwidth),
                               rtol=1e-12)


@pytest.mark.parametrize("dims", [1, 2])
def test_gaussian_kernel_equals_statsmodels_local_constant(dims):
    x = RNG.uniform(-2, 2, size=(150, dims))
    y = np.sin(x).sum(axis=1) + RNG.normal(scale=0.3, size=150)
    x_new = RNG.uniform(-1.5, 1.5, size=(40, dims))
    bandwidth = 0.09
    oracle = KernelReg(y, x, var_type="c" * dims, reg_type="lc", bw=[math.sqrt(bandwidth)] * dims)
    expected, _ = oracle.fit(x_new)
    got = tarpo.host.kernel_regression(x if dims > 1 else x[:, 0], y,
                                  x_new if dims > 1 else x_new[:, 0], "gaussian",
                                  bandwidth=bandwidth)
    np.testing.assert_allclose(got, expected, rtol=1e-10)


def test_layouts_and_dtypes_of_the_input_give_the_same_estimates():
    design = RNG.normal(size=(30, 2))
    responses = RNG.normal(size=30)
    evaluation = RNG.normal(size=(8, 2))
    expected = tarpo.kreg(design, responses, evaluation, 7, 0.5)
    wide = np.zeros((30, 5))
    wide[:, ::2][:, :2] = design
    variants = [
        (np.asfortranarray(design), responses, np.asfortranarray(evaluation)),
        (wide[:, ::2][:, :2], np.repeat(responses, 2)[::2], evaluation[::-1][::-1]),
        (design.T.copy().T, responses.tolist(), evaluation.tolist()),
    ]
    for variant in variants:
        np.testing.assert_array_equal(tarpo.kreg(*variant, 7, 0.5), expected)
    single = design.astype(np.float32)
    np.testing.assert_array_equal(tarpo.kreg(single, responses, evaluation, 7, 0.5),
                                  tarpo.kreg(single.astype(np.float64), responses, evaluation, 7,
                                             0.5))
    integers = np.arange(12).reshape(6, 2)
    np.testing.assert_array_equal(tarpo.kreg(integers, np.arange(6), integers[:2], 7, 4.0),
                                  tarpo.kreg(integers.astype(float), np.arange(6.0),
                                             integers[:2].astype(float), 7, 4.0))


def test_kernel_names_and_codes_are_the_same_kernels():
    x = np.linspace(0, 1, 25)
    y = np.cos(3 * x)
    x_new = np.linspace(0.1, 0.9, 5)
    for name, code in tarpo.KERNELS.items():
        np.testing.assert_array_equal(
            tarpo.host.kernel_regression(x, y, x_new, name.upper(), bandwidth=0.3),
            tarpo.host.kernel_regression(x, y, x_new, code, bandwidth=0.3))


def test_kernel_regression_console_line_and_scalar_point(console):
    estimate, out, err = console(tarpo.host.kernel_regression, [0.0, 1.0, 2.0], [1.0, 2.0, 3.0], 1.0,
                                 bandwidth=0.25)
    assert isinstance(estimate, np.float64) and estimate == pytest.approx(2.0)
    assert (out, err) == ("Bandwidth = 0.25\n", "")


def test_kreg_without_coordinates_gives_the_mean_for_profile_kernels():
    estimates = tarpo.kreg(np.zeros((4, 0)), [1.0, 2.0, 3.0, 6.0], np.zeros((2, 0)), 5, 1.0)
    np.testing.assert_array_equal(estimates, [3.0, 3.0])
    assert tarpo.kreg(np.zeros((0, 2)), [], np.zeros((0, 2)), 1, 1.0).shape == (0,)
