"""Every argument is checked before the library is called; errors name it."""

import numpy as np
import pytest

import tarpo

V3 = [0.1, 0.2, 0.3]
M = np.zeros((3, 2))
HUGE = np.broadcast_to(0.0, (2**31,))  # no memory behind it: refused before any copy

REFUSED = [
    # (call, exception, text that names the argument)
    (lambda: tarpo.empirfunc([[0.1]], V3), ValueError, "values must be a 1-D array"),
    (lambda: tarpo.empirfunc(V3, 0.5), ValueError, "sample must be a 1-D array"),
    (lambda: tarpo.empirfunc(V3, ["a", "b"]), TypeError, "sample must hold real numbers"),
    (lambda: tarpo.empirfunc(HUGE, V3), ValueError, "values has 2147483648 elements"),
    (lambda: tarpo.empirfunc(V3, V3, out=np.zeros(2, np.int32)), ValueError,
     "out must have shape (3,)"),
    (lambda: tarpo.empirfunc(V3, V3, out=np.zeros(3)), TypeError, "out must have dtype int32"),
    (lambda: tarpo.empirfunc(V3, V3, out=[0, 0, 0]), TypeError, "out must be a NumPy array"),
    (lambda: tarpo.empircop(np.zeros((2, 3), int)), ValueError, "cell_counts must be a square"),
    (lambda: tarpo.empircop(np.zeros(4, int)), ValueError, "cell_counts must be a 2-D array"),
    (lambda: tarpo.empircop(np.zeros((2, 2))), TypeError, "cell_counts must hold integers"),
    (lambda: tarpo.empircop(np.full((1, 1), 2**31)), ValueError,
     "cell_counts holds values outside the 32-bit"),
    (lambda: tarpo.interpcop(V3, V3[:2], [0, 1, 2], 0.5, 0.5), ValueError,
     "x_sorted and y_sorted must have the same length"),
    (lambda: tarpo.interpcop(V3, V3, [0, 1], 0.5, 0.5), ValueError,
     "x_sorted and y_index must have the same length"),
    (lambda: tarpo.interpcop(V3, V3, [0.0, 1.0, 2.0], 0.5, 0.5), TypeError,
     "y_index must hold integers"),
    (lambda: tarpo.interpcop(V3, V3, [0, 1, 2], [0.5, 0.6], [0.5, 0.6, 0.7]), ValueError,
     "u and v cannot be broadcast together"),
    (lambda: tarpo.rho_ec([[0, 1]]), ValueError, "ranks must be a 1-D array"),
    (lambda: tarpo.tau_ec([0.5, 1.0]), TypeError, "ranks must hold integers"),
    (lambda: tarpo.tau_ec([0, 2**31]), ValueError, "ranks holds values outside the 32-bit"),
    (lambda: tarpo.joint_density(V3, V3[:2], V3, V3), ValueError,
     "x and y must have the same length"),
    (lambda: tarpo.joint_density(V3, V3, V3, V3[:2]), ValueError,
     "x_breaks and y_breaks must have the same length"),
    (lambda: tarpo.joint_density(V3, V3, [], []), ValueError, "at least one break point"),
    (lambda: tarpo.joint_density(V3, V3, V3, V3, x_shift=[1, 2]), ValueError,
     "x_shift must be a single number"),
    (lambda: tarpo.joint_density(V3, V3, V3, V3, y_shift="a"), TypeError,
     "y_shift must be a real number"),
    (lambda: tarpo.joint_density(V3, V3, V3, V3, out=np.zeros((3, 3))), ValueError,
     "out must have shape (2, 2)"),
    (lambda: tarpo.joint_density(V3, V3, V3, V3, out=np.zeros((2, 2), np.float32)), TypeError,
     "out must have dtype float64"),
    (lambda: tarpo.joint_density(V3, V3, V3, V3, out=np.broadcast_to(0.0, (2, 2))), ValueError,
     "out is read-only"),
    (lambda: tarpo.get2peaks(V3, V3[:2], 2), ValueError,
     "bin_coord and heights must have the same length"),
    (lambda: tarpo.get2peaks(V3, V3, -1), ValueError, "n_groups must be at least 0"),
    (lambda: tarpo.get2peaks(V3, V3, 2.0), TypeError, "n_groups must be an integer"),
    (lambda: tarpo.get2peaks(V3, V3, 2**31), ValueError, "n_groups = 2147483648 is outside"),
    (lambda: tarpo.kendall_tau(V3, V3[:2]), ValueError, "x and y must have the same length"),
    (lambda: tarpo.spearman_rho([0.1, np.nan], [1, 2], nan_policy="raise"), ValueError,
     "x contains NaN"),
    (lambda: tarpo.paired_ranks([1, 2], [np.nan, 2]), ValueError, "y contains NaN"),
    (lambda: tarpo.phi_prime_bb1([0.1, 0.2], [1, 2, 3], 1.0), ValueError,
     "t, delta and theta cannot be broadcast together"),
    (lambda: tarpo.phi_prime_gumbel(0.5), TypeError, "missing a required argument: 'delta'"),
    (lambda: tarpo.kernel3("x"), TypeError, "x must hold real numbers"),
    (lambda: tarpo.inverse_deriv_phi_bb(V3, "clayton", 1.0), ValueError, "family 'clayton'"),
    (lambda: tarpo.inverse_deriv_phi_bb(V3, 4, 1.0, 1.0), ValueError, "family code 4"),
    (lambda: tarpo.inverse_deriv_phi_bb(V3, "bb1", 1.0), ValueError, "theta is required"),
    (lambda: tarpo.inverse_deriv_phi_bb(V3, 8, 1.0, max_iter=2.5), TypeError,
     "max_iter must be an integer"),
    (lambda: tarpo.inverse_deriv_phi_bb(V3, 8, [1.0, 2.0]), ValueError,
     "delta must be a single number"),
    (lambda: tarpo.cond_b6_prob([0.1, 0.2], [0.1, 0.2, 0.3], 0.5, 1, 1), ValueError,
     "u, v, w, outer_theta and inner_theta cannot be broadcast"),
    (lambda: tarpo.get_random_w_b6(V3, [0.1, 0.2], 0.5, 1, 1), ValueError,
     "targets, u and v cannot be broadcast together"),
    (lambda: tarpo.get_random_w_b6(V3, 0.1, 0.5, 1, 1, step_tol=None), TypeError,
     "step_tol must be a real number"),
    (lambda: tarpo.kreg(M, [1, 2], M, 7, 1.0), ValueError,
     "responses must have one entry per row of design_points (3), got 2"),
    (lambda: tarpo.kreg(M, V3, np.zeros((3, 3)), 7, 1.0), ValueError,
     "eval_points must have as many columns as design_points (2), got 3"),
    (lambda: tarpo.kreg(V3, V3, V3, 7, 1.0), ValueError, "design_points must be a 2-D array"),
    # Masks are honoured nowhere, so a masked array is refused, never unmasked.
    (lambda: tarpo.kendall_tau(np.ma.masked_greater(V3, 0.2), V3), TypeError,
     "x is a masked array, and the library would use the masked-out values too: pass "
     "x.compressed()"),
    (lambda: tarpo.empirfunc(V3, np.ma.array(V3)), TypeError, "sample.filled(value)"),
    (lambda: tarpo.joint_density(V3, V3, V3, V3, out=np.ma.zeros((2, 2))), TypeError,
     "out is a masked array"),
    (lambda: tarpo.joint_density(V3, V3, V3, V3, x_shift=np.ma.masked), TypeError,
     "x_shift is a masked array"),
    (lambda: tarpo.kernel7(np.ma.array(V3, mask=[0, 1, 0])), TypeError, "x is a masked array"),
    (lambda: tarpo.get2peaks(V3, V3, np.ma.array(2)), TypeError, "n_groups is a masked array"),
    # Booleans are integers to Python, but never a count or a code.
    (lambda: tarpo.kreg(M, V3, M, True, 1.0), TypeError,
     "kernel_code must be an integer, got a boolean (True)"),
    (lambda: tarpo.host.kernel_regression(V3, V3, 0.2, kernel=np.True_, bandwidth=1.0), TypeError,
     "kernel must be an integer, got a boolean"),
    (lambda: tarpo.get2peaks(V3, V3, False), TypeError, "n_groups must be an integer, got a"),
    (lambda: tarpo.inverse_deriv_phi_bb(V3, 8, 1.0, max_iter=True), TypeError,
     "max_iter must be an integer, got a boolean"),
    (lambda: tarpo.inverse_deriv_phi_bb(V3, np.array(True), 1.0), TypeError,
     "family must be an integer, got a boolean"),
    (lambda: tarpo.kreg(M, V3, M, 0, 1.0), ValueError, "kernel code must be 1 to 7, got 0"),
    (lambda: tarpo.kreg(M, V3, M, 8, 1.0), ValueError, "kernel code must be 1 to 7, got 8"),
    (lambda: tarpo.kreg(M, V3, M, 7, [1.0]), ValueError, "bandwidth must be a single number"),
    (lambda: tarpo.host.kernel_regression(V3, V3, V3, "parabolic", bandwidth=1.0), ValueError,
     "kernel 'parabolic' is none of"),
    (lambda: tarpo.host.kernel_regression(V3, V3[:2], V3, bandwidth=1.0), ValueError,
     "x and y must hold the same number of points, got 3 and 2"),
    (lambda: tarpo.host.kernel_regression(M, V3, V3, bandwidth=1.0), ValueError,
     "x_new must be a 2-D array of points"),
    (lambda: tarpo.host.kernel_regression(M, V3, np.zeros((1, 3)), bandwidth=1.0), ValueError,
     "x_new must have as many coordinates as x (2), got 3"),
    (lambda: tarpo.host.kernel_regression(np.zeros((2, 2, 2)), V3, V3, bandwidth=1.0), ValueError,
     "x must be a 1-D or 2-D array of points"),
    (lambda: tarpo.host.kernel_regression(V3, V3, V3), TypeError, "bandwidth"),
]


@pytest.mark.parametrize("refused_call, exception, text", REFUSED,
                         ids=[text for _, _, text in REFUSED])
def test_refused_before_the_call(refused_call, exception, text, capfd):
    with pytest.raises(exception) as refusal:
        refused_call()
    assert text in str(refusal.value)
    # Refused before the library ran: it wrote nothing.
    assert capfd.readouterr() == ("", "")
