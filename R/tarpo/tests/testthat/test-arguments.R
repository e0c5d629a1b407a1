test_that("arguments routines match their tables and oracles", {
# Every argument check of the wrappers: a bad argument stops before the call,
# with a message that names it.

grid <- c(0, 0.2, 0.4, 0.6, 1)
argument_case <- function(expr, message) list(call = substitute(expr), message = message)
argument_cases <- list(
  # Storage modes
  argument_case(empirfunc("a", 1), "'values' must be a numeric vector"),
  argument_case(empirfunc(1, factor("a")), "'sample' must be a numeric vector"),
  argument_case(empirfunc(1, 2, unset = 1.5), "'unset' must hold whole numbers"),
  argument_case(rho_ec(0.5), "'ranks' must hold whole numbers"),
  argument_case(rho_ec(c(0, NA)), "'ranks' must not contain NA"),
  argument_case(tau_ec(2^31), "'ranks' is outside the 32-bit integer range"),
  argument_case(tau_ec("1"), "'ranks' must be a vector of whole numbers"),
  # Matching lengths
  argument_case(empircop(1:4), "'cells' must be a square matrix"),
  argument_case(empircop(matrix(1:6, 2)), "'cells' must be a square matrix"),
  argument_case(interpcop(grid, grid[-1], 0:4, 0.5, 0.5),
       "'y_sorted' (length 4) and 'x_sorted' (length 5) must have the same length"),
  argument_case(interpcop(grid, grid, 0:3, 0.5, 0.5),
       "'y_index' (length 4) and 'x_sorted' (length 5) must have the same length"),
  argument_case(interpcop(grid, grid, 0:4, 0.5, c(0.5, 0.6)),
       "'v' (length 2) and 'u' (length 1) must have the same length"),
  argument_case(kendall_tau(1:3, 1:2), "'y' has 2 observations; 'x' has 3"),
  argument_case(joint_density(1:3, 1:2, 0:3, 0:3),
       "'x' (length 3) and 'y' (length 2) must have the same length"),
  argument_case(joint_density(1, 1, 0:3, 0:2),
       "'y_breaks' (length 3) and 'x_breaks' (length 4) must have the same length"),
  argument_case(joint_density(1, 1, numeric(0), numeric(0)), "'x_breaks' must hold at least one break"),
  argument_case(joint_density(1, 1, 0:3, 0:3, x_shift = 1:2), "'x_shift' must be a single number"),
  argument_case(joint_density(1, 1, 0:3, 0:3, counts = matrix(0, 2, 2)),
       "'counts' must be a 3 x 3 matrix"),
  argument_case(get2peaks(1:3, 1:2), "'heights' (length 2) and 'bin_coord' (length 3) must have the same length"),
  argument_case(get2peaks(1, 1, -1), "'n_groups' must not be negative"),
  argument_case(get2peaks(1, 1, 1:2), "'n_groups' must be a single whole number"),
  # Value routines recycle length-1 arguments only
  argument_case(phi_prime_bb1(c(0.1, 0.2, 0.3), 1:2, 1), "'delta' has length 2; expected 1 or 3"),
  argument_case(cond_b6_prob(0.5, 0.5, 0.5, 1:2, c(1, 2, 3)), "'outer_theta' has length 2; expected 1 or 3"),
  argument_case(kernel1("x"), "'x' must be a numeric vector"),
  # Families and Newton controls
  argument_case(inverse_deriv_phi_bb(-1, "BB4", 1, 1),
                "'family' must be one of bb1, bb2, bb3, bb6, bb7, gumbel, gumbel_kendall or a family code"),
  argument_case(inverse_deriv_phi_bb(-1, 4, 1, 1),
                "'family' code 4 names no family; use one of 1, 2, 3, 6, 7, 8, 9"),
  argument_case(inverse_deriv_phi_bb(-1, "BB1", 1), "'theta' is needed for family code 1"),
  argument_case(inverse_deriv_phi_bb(-1, 8, delta = 1:2), "'delta' must be a single number"),
  argument_case(inverse_deriv_phi_bb(-1, 8, 1, max_iter = 1:2), "'max_iter' must be a single whole number"),
  argument_case(inverse_deriv_phi_bb(-1, 8, 1, step_tol = "a"), "'step_tol' must be a single number"),
  argument_case(get_random_w_b6(c(0.1, 0.2, 0.3), c(0.5, 0.5), 0.5, 1.5, 2),
       "'u' has length 2; expected 1 or 3 (the length of 'targets')"),
  argument_case(get_random_w_b6(0.1, 0.5, 0.5, 1.5, 2, residual_tol = NULL), "'residual_tol' must be a single number"),
  # Kernel regression
  argument_case(kreg(1:3, 1:3, 1, kernel = "normal", bandwidth = 1),
       "'kernel' must be one of box, cosine, triangular, epanechnikov, biweight, triweight, gaussian or a code from 1 to 7"),
  argument_case(kreg(1:3, 1:3, 1, kernel = 8, bandwidth = 1), "'kernel' must be a kernel code from 1 to 7"),
  argument_case(kreg(1:3, 1:3, 1, kernel = 0, bandwidth = 1), "'kernel' must be a kernel code from 1 to 7"),
  argument_case(kreg(1:3, 1:2, 1, kernel = 1, bandwidth = 1), "'responses' has length 2; 'design' has 3 points"),
  argument_case(kreg(matrix(1:6, 3), 1:3, 1, kernel = 1, bandwidth = 1),
       "'eval_points' has 1 coordinates; 'design' has 2"),
  argument_case(kreg(array(1:8, c(2, 2, 2)), 1:2, 1, 1, 1),
       "'design' must be a vector or a two-dimensional matrix"),
  argument_case(kreg(1:3, 1:3, "a", 1, 1), "'eval_points' must be a numeric vector or matrix"),
  argument_case(kreg(1:3, 1:3, 1, 1, bandwidth = c(1, 2)), "'bandwidth' must be a single number"),
  argument_case(kernel_regression(matrix(1:6, 3), 1:3, bandwidth = 1:3),
       "'bandwidth' must be \"cv_ls\" or positive finite numbers: one, or one per predictor (2)"),
  argument_case(predict(kernel_regression(matrix(1:6, 3), 1:3, bandwidth = 1), matrix(1, 1, 3)),
       "'newdata' has 3 coordinates; the model has 2"),
  argument_case(kernel_regression(1:3, 1:4, bandwidth = 1), "'y' has length 4; 'x' has 3 rows"))
for (case in argument_cases) {
  check_error(eval(case$call), case$message, deparse1(case$call), class = "tarpo_error")
}

})
