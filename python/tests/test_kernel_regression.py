"""Kernel regression with length-scale bandwidths: estimates, leave-one-out
scores and cv_ls bandwidths against statsmodels' KernelReg on its own data
sets, the kernels' definitions, the estimator under scikit-learn's checks,
workers, Ctrl-C and refusals."""

import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from statsmodels import datasets
from statsmodels.nonparametric.kernel_density import KDEMultivariate
from statsmodels.nonparametric.kernel_regression import KernelReg

import tarpo
import tarpo.regression

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RNG = np.random.default_rng(15)
ALL = len(os.sched_getaffinity(0))


def statsmodels_data():
    """(name, x, y): food expenditure on income (1 coordinate), stack loss
    on air flow and water temperature (2)."""
    engel = datasets.engel.load_pandas().data
    yield "engel", engel[["income"]].to_numpy(), engel["foodexp"].to_numpy()
    stackloss = datasets.stackloss.load_pandas().data
    yield ("stackloss", stackloss[["AIRFLOW", "WATERTEMP"]].to_numpy(),
           stackloss["STACKLOSS"].to_numpy())


def oracle(x, y, bw):
    return KernelReg(y, x, var_type="c" * x.shape[1], reg_type="lc", bw=bw)


def test_estimates_and_scores_match_statsmodels_in_every_memory_layout():
    for name, x, y in statsmodels_data():
        h = x.std(axis=0) * RNG.uniform(0.2, 1.5, x.shape[1])
        model = oracle(x, y, h)
        points = np.vstack([x, x + RNG.normal(size=x.shape) * x.std(axis=0)])
        expected = model.fit(points)[0]
        wide = np.zeros((x.shape[0], 2 * x.shape[1]))
        wide[:, ::2] = x
        for design in (np.ascontiguousarray(x), np.asfortranarray(x), wide[:, ::2]):
            got = tarpo.kernel_regression(design, y, points, bandwidth=h)
            assert np.max(np.abs(got / expected - 1)) <= 1e-12, name
        if x.shape[1] == 1:  # a 1-D x, a scalar bandwidth and a scalar point
            got = tarpo.kernel_regression(x[:, 0], y, points[:, 0], bandwidth=h[0])
            assert np.max(np.abs(got / expected - 1)) <= 1e-12, name
            assert tarpo.kernel_regression(x[:, 0], y, points[3, 0], bandwidth=h[0]) == got[3]
        reference = model.cv_loo(h, model.est["lc"])
        assert tarpo.loo_cv_score(x, y, h) == pytest.approx(reference, rel=1e-12), name


def test_cv_ls_bandwidths_match_statsmodels():
    for name, x, y in statsmodels_data():
        model = oracle(x, y, "cv_ls")
        selection = tarpo.select_bandwidth(x, y)
        h, score, evaluations = selection
        assert h.shape == (x.shape[1],) and evaluations > 0
        assert np.allclose(h, model.bw, rtol=1e-2), (name, h, model.bw)
        assert score <= model.cv_loo(model.bw, model.est["lc"]) * (1 + 1e-9), name
        assert score == tarpo.loo_cv_score(x, y, h), name
        points = x[:5] + 0.5
        assert np.array_equal(tarpo.kernel_regression(x, y, points),  # "cv_ls" by default
                              tarpo.kernel_regression(x, y, points, bandwidth=h))
        estimator = tarpo.KernelRegression().fit(x, y)
        assert np.array_equal(estimator.bandwidth_, h) and estimator.cv_score_ == score
        rule = tarpo.KernelRegression(bandwidth="normal_reference").fit(x, y).bandwidth_
        # KernelReg's own rule would take the spread of y as well: the density's is the rule.
        density = KDEMultivariate(x, var_type="c" * x.shape[1], bw="normal_reference")
        assert np.allclose(rule, density.bw, rtol=1e-14), name


def reference(kernel, x, y, points, h):
    r = np.sqrt((((points[:, None, :] - x[None, :, :]) / h) ** 2).sum(axis=2))
    inside = r <= 1
    weights = {
        "box": np.where(inside, 0.5, 0.0),
        "cosine": np.where(inside, np.cos(np.pi / 2 * r), 0.0),
        "triangular": np.where(inside, 1 - r, 0.0),
        "epanechnikov": np.where(inside, 1 - r**2, 0.0),
        "biweight": np.where(inside, (1 - r**2) ** 2, 0.0),
        "triweight": np.where(inside, (1 - r**2) ** 3, 0.0),
        "gaussian": np.exp(-(r**2) / 2),
    }[kernel]
    with np.errstate(invalid="ignore"):
        return weights @ y / weights.sum(axis=1)


@pytest.mark.parametrize("kernel", list(tarpo.KERNELS))
def test_each_kernel_is_its_formula_with_one_length_scale_per_coordinate(kernel):
    # A grid, so that points lie at r = 0 and exactly r = 1 (closed supports),
    # and spreads that differ per coordinate, so a swapped bandwidth shows.
    # Powers of two keep the scaled differences exact.
    grid = np.stack(np.meshgrid(np.arange(6.0), 8 * np.arange(5.0)), axis=-1).reshape(-1, 2)
    y = np.cos(grid[:, 0]) + grid[:, 1] / 8
    points = np.vstack([grid[::3], RNG.uniform([0, 0], [5, 32], (30, 2)), [[8.0, 0.0]]])
    h = np.array([1.0, 16.0])
    got = tarpo.kernel_regression(grid, y, points, kernel, h)
    expected = reference(kernel, grid, y, points, h)
    assert np.array_equal(np.isnan(got), np.isnan(expected))
    assert np.allclose(got, expected, rtol=1e-13, equal_nan=True)
    assert np.isnan(got[-1]) == (kernel != "gaussian")  # out of every support: NaN there only


def test_nan_reaches_only_the_estimates_that_weight_it():
    x = np.array([0.0, 1.0, 2.0, 10.0])
    y = np.array([1.0, np.nan, 3.0, 4.0])
    got = tarpo.kernel_regression(x, y, [0.0, 10.0, 50.0, 0.5], "epanechnikov", 0.6)
    assert got[0] == 1.0 and got[1] == 4.0 and np.isnan(got[2]) and np.isnan(got[3])
    assert np.isnan(tarpo.loo_cv_score(x, y, 5.0, "epanechnikov"))
    assert tarpo.kernel_regression(x, y, np.zeros(0), bandwidth=1.0).shape == (0,)


def test_results_are_bit_identical_for_any_number_of_workers():
    x = RNG.uniform(size=(6000, 2))  # enough kernel weights for 15 threads
    y = np.sin(6 * x[:, 0]) + x[:, 1] + RNG.normal(scale=0.3, size=6000)
    h = np.array([0.05, 0.1])
    fits = [tarpo.kernel_regression(x, y, x, bandwidth=h, workers=w) for w in (1, 2, None)]
    scores = [tarpo.loo_cv_score(x, y, h, workers=w) for w in (1, 2, -1)]
    selections = [tarpo.select_bandwidth(x[:2000], y[:2000], workers=w) for w in (1, 2, ALL)]
    for other in fits[1:]:
        assert np.array_equal(other.view(np.int64), fits[0].view(np.int64))
    assert scores[1:] == scores[:1] * 2
    for other in selections[1:]:
        assert np.array_equal(other.bandwidth, selections[0].bandwidth)
        assert other[1:] == selections[0][1:]


def test_ctrl_c_stops_a_long_fit_quickly_and_the_library_goes_on():
    x = RNG.uniform(size=(20000, 1))  # about half a second per score on one thread
    y = np.sin(6 * x[:, 0]) + RNG.normal(size=20000)
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        signal.raise_signal(signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        tarpo.KernelRegression(workers=1).fit(x, y)
    stopped = time.monotonic()
    timer.join()
    assert stopped - sent[0] < 0.5
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    assert tarpo.kernel_regression([0.0, 1.0], [1.0, 3.0], 0.5, bandwidth=1.0) == 2.0


def test_estimator_passes_scikit_learns_checks():
    estimator_checks = pytest.importorskip("sklearn.utils.estimator_checks")
    estimator_checks.check_estimator(tarpo.KernelRegression())
    estimator_checks.check_estimator(tarpo.KernelRegression("epanechnikov", 0.8, workers=1))


def test_estimator_fits_predicts_and_scores():
    pytest.importorskip("sklearn")
    from sklearn.base import clone
    from sklearn.metrics import r2_score
    x = RNG.uniform(size=(300, 2))
    y = np.sin(4 * x[:, 0]) + x[:, 1] ** 2 + RNG.normal(scale=0.1, size=300)
    points = RNG.uniform(size=(50, 2))
    for bandwidth in ("cv_ls", 0.1, [0.1, 0.3], "normal_reference"):
        model = tarpo.KernelRegression(bandwidth=bandwidth).fit(x, y)
        h = model.bandwidth_
        assert np.array_equal(model.predict(points),
                              tarpo.kernel_regression(x, y, points, bandwidth=h))
        assert model.cv_score_ == tarpo.loo_cv_score(x, y, h)
        assert model.score(points, y[:50]) == r2_score(y[:50], model.predict(points))
        assert clone(model).get_params() == model.get_params()
    kept = x.copy()
    model = tarpo.KernelRegression(bandwidth=0.1).fit(x, y)
    before = model.predict(points)
    x[:] = 0  # the fit holds its own copy
    assert np.array_equal(model.predict(points), before)
    x[:] = kept


def test_estimator_without_scikit_learn_offers_the_same_methods():
    code = """
import sys
sys.modules["sklearn"] = None  # import sklearn fails
import numpy as np, tarpo
x = np.linspace(0, 1, 40)[:, None]; y = np.sin(6 * x[:, 0]) + np.cos(40 * x[:, 0]) / 5
model = tarpo.KernelRegression(kernel="biweight")
assert repr(model) == "KernelRegression(kernel='biweight', bandwidth='cv_ls', workers=None)"
try:
    model.predict(x)
except ValueError as refusal:
    assert isinstance(refusal, AttributeError) and "not fitted yet" in str(refusal)
assert model.set_params(bandwidth=0.2) is model and model.get_params()["bandwidth"] == 0.2
try:
    model.set_params(width=1)
except ValueError as refusal:
    assert "Invalid parameter 'width'" in str(refusal)
assert model.fit(x, y) is model and model.n_features_in_ == 1
residual = ((y - model.predict(x)) ** 2).sum()
assert model.score(x, y) == 1 - residual / ((y - y.mean()) ** 2).sum()
assert model.score(x, np.ones(40) * 3) <= 0
for bad in (np.zeros((2, 3)), x[:, 0], np.full((1, 1), np.nan)):
    try:
        model.predict(bad)
    except ValueError:
        pass
    else:
        raise AssertionError(bad)
print("ok")
"""
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            cwd=PYTHON_DIR, timeout=60)
    assert (result.returncode, result.stdout, result.stderr) == (0, "ok\n", "")


X3, Y3 = np.array([[0.0, 1.0], [1.0, 0.5], [2.0, 2.0]]), np.array([1.0, 2.0, 4.0])

REFUSED = [
    (lambda: tarpo.kernel_regression(X3, Y3, X3, bandwidth=0.0), "bandwidth must be finite and "
                                                                 "above 0, got 0.0"),
    (lambda: tarpo.kernel_regression(X3, Y3, X3, bandwidth=[1.0, -1.0]),
     "bandwidth must be finite and above 0, got -1.0 for coordinate 1"),
    (lambda: tarpo.kernel_regression(X3, Y3, X3, bandwidth=np.nan), "got nan"),
    (lambda: tarpo.loo_cv_score(X3, Y3, [1.0, np.inf]), "got inf for coordinate 1"),
    (lambda: tarpo.kernel_regression(X3, Y3, X3, bandwidth=[1.0, 2.0, 3.0]),
     "bandwidth must be one number or one per coordinate of x (2), got shape (3,)"),
    (lambda: tarpo.kernel_regression(X3, Y3, X3, bandwidth="silverman"),
     "one of 'cv_ls', 'normal_reference', got 'silverman'"),
    (lambda: tarpo.kernel_regression(X3, Y3, X3, "parabolic", 1.0),
     "kernel 'parabolic' is none of box, cosine"),
    (lambda: tarpo.select_bandwidth(X3, Y3, kernel="parabolic"), "kernel 'parabolic'"),
    (lambda: tarpo.kernel_regression(X3, Y3[:2], X3, bandwidth=1.0),
     "x and y must hold the same number of points, got 3 and 2"),
    (lambda: tarpo.kernel_regression(X3, Y3, X3[:, 0], bandwidth=1.0),
     "x_new must be a 2-D array (m, 2) of points, got shape (3,)"),
    (lambda: tarpo.kernel_regression(X3, Y3, np.zeros((1, 3)), bandwidth=1.0),
     "x_new must have as many coordinates as x (2), got 3"),
    (lambda: tarpo.kernel_regression(np.zeros((3, 1, 1)), Y3, X3, bandwidth=1.0),
     "x must be a 1-D or 2-D array of points"),
    (lambda: tarpo.kernel_regression([], [], [1.0], bandwidth=1.0), "x is empty"),
    (lambda: tarpo.kernel_regression(np.zeros((3, 0)), Y3, np.zeros((1, 0)), bandwidth=1.0),
     "x has no coordinates"),
    (lambda: tarpo.select_bandwidth([1.0], [1.0]), "needs at least 2 points, got 1 sample"),
    (lambda: tarpo.loo_cv_score([1.0], [1.0], 1.0), "needs at least 2 points, got 1 sample"),
    (lambda: tarpo.select_bandwidth(np.c_[X3[:, 0], np.ones(3)], Y3),
     "coordinate 1 of x is constant or not finite"),
    (lambda: tarpo.kernel_regression([0.0, np.inf, 1.0], Y3, [0.5]),
     "x is constant or not finite; selecting a bandwidth needs"),
    (lambda: tarpo.kernel_regression([0.0, 0.0], [1.0, 2.0], [0.5], bandwidth="normal_reference"),
     "x is constant or not finite; the normal-reference rule needs"),
    (lambda: tarpo.select_bandwidth(X3, [1.0, np.nan, 2.0]), "y must be finite"),
    (lambda: tarpo.KernelRegression(bandwidth=-1.0).fit(X3, Y3), "bandwidth must be finite"),
    (lambda: tarpo.KernelRegression(kernel="normal").fit(X3, Y3), "kernel 'normal'"),
    (lambda: tarpo.KernelRegression().fit(X3[:1], Y3[:1]), "got 1 sample"),
]


@pytest.mark.parametrize("refused_call, text", REFUSED, ids=[text for _, text in REFUSED])
def test_refused_with_a_message_naming_the_argument_before_any_call(refused_call, text,
                                                                    monkeypatch):
    def no_call(name, *_arguments, **_options):
        raise AssertionError(f"{name} was called")

    monkeypatch.setattr(tarpo.regression, "run", no_call)
    with pytest.raises(ValueError) as refusal:
        refused_call()
    assert text in str(refusal.value)


@pytest.mark.parametrize("refused_call, exception", [
    (lambda: tarpo.kernel_regression(X3, Y3, X3, kernel=True, bandwidth=1.0), TypeError),
    (lambda: tarpo.kernel_regression(X3, Y3, X3, bandwidth=True), TypeError),
    (lambda: tarpo.kernel_regression(X3.astype(complex), Y3, X3, bandwidth=1.0), TypeError),
    (lambda: tarpo.kernel_regression(np.ma.array(X3), Y3, X3, bandwidth=1.0), TypeError),
    (lambda: tarpo.kernel_regression(X3, Y3, X3, bandwidth=1.0, workers=0), ValueError),
])
def test_wrong_types_are_refused(refused_call, exception):
    with pytest.raises(exception):
        refused_call()
