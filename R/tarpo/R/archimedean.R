# The Archimedean copula families: generator derivatives, the Gumbel Kendall
# function, the Newton inversion, and the nested Gumbel (B6) conditional
# probability and draws.  The value routines work elementwise over vectors of
# length 1 or of one common length.

value_routine <- function(routine, ...) {
  arguments <- list(...)
  for (name in names(arguments)) arguments[[name]] <- double_vector(arguments[[name]], name)
  call_value(routine, arguments)
}

phi_prime_bb1 <- function(t, delta, theta) value_routine("PhiPrimeBB1", t = t, delta = delta, theta = theta)
phi_prime_prime_bb1 <- function(t, delta, theta) value_routine("PhiPrimePrimeBB1", t = t, delta = delta, theta = theta)
phi_prime_bb2 <- function(t, delta, theta) value_routine("PhiPrimeBB2", t = t, delta = delta, theta = theta)
phi_prime_prime_bb2 <- function(t, delta, theta) value_routine("PhiPrimePrimeBB2", t = t, delta = delta, theta = theta)
phi_prime_bb3 <- function(t, delta, theta) value_routine("PhiPrimeBB3", t = t, delta = delta, theta = theta)
phi_prime_prime_bb3 <- function(t, delta, theta) value_routine("PhiPrimePrimeBB3", t = t, delta = delta, theta = theta)
phi_prime_bb6 <- function(t, delta, theta) value_routine("PhiPrimeBB6", t = t, delta = delta, theta = theta)
phi_prime_prime_bb6 <- function(t, delta, theta) value_routine("PhiPrimePrimeBB6", t = t, delta = delta, theta = theta)
phi_prime_bb7 <- function(t, delta, theta) value_routine("PhiPrimeBB7", t = t, delta = delta, theta = theta)
phi_prime_prime_bb7 <- function(t, delta, theta) value_routine("PhiPrimePrimeBB7", t = t, delta = delta, theta = theta)
phi_prime_gumbel <- function(t, delta) value_routine("PhiPrimeGumbel", t = t, delta = delta)
phi_prime_prime_gumbel <- function(t, delta) value_routine("PhiPrimePrimeGumbel", t = t, delta = delta)
kc_gumbel <- function(t, delta) value_routine("KCGumbel", t = t, delta = delta)
prime_kc_gumbel <- function(t, delta) value_routine("PrimeKCGumbel", t = t, delta = delta)

# Family names (matched without regard to case) and their codes are family_codes
# of symbols.R; "gumbel_kendall" inverts the Gumbel Kendall function.

family_code <- function(family) {
  if (is.character(family)) {
    if (length(family) != 1L || !(tolower(family) %in% names(family_codes)))
      stop_argument("family", paste0("must be one of ", paste(names(family_codes), collapse = ", "),
                                     " or a family code"))
    return(family_codes[[tolower(family)]])
  }
  code <- integer_scalar(family, "family")
  if (!(code %in% family_codes))
    stop_argument("family", sprintf("code %d names no family; use one of %s", code,
                                    paste(family_codes, collapse = ", ")))
  code
}

newton_controls <- function(step_tol, residual_tol, max_iter) {
  list(step_tol = double_scalar(step_tol, "step_tol"),
       residual_tol = double_scalar(residual_tol, "residual_tol"),
       max_iter = integer_scalar(max_iter, "max_iter"))
}

# inverseDerivPhiBB: solves phi'(t) = targets[i] (family codes 1 to 8) or
# K(t) = targets[i] (code 9, "gumbel_kendall") by a safeguarded Newton
# iteration; each target starts from the previous result.  Returns list(t,
# status); status 0 step limit reached, 1 step and residual below their
# tolerances, 2 step only, 3 stopped with the step not below step_tol.
inverse_deriv_phi_bb <- function(targets, family, delta, theta = NULL, step_tol = 1e-10,
                              residual_tol = 1e-10, max_iter = 100L) {
  targets <- double_vector(targets, "targets")
  code <- family_code(family)
  delta <- double_scalar(delta, "delta")
  if (is.null(theta)) {
    if (code < 8L)
      stop_argument("theta", sprintf("is needed for family code %d", code))
    theta <- NA_real_
  }
  theta <- double_scalar(theta, "theta")
  controls <- newton_controls(step_tol, residual_tol, max_iter)
  n <- length(targets)
  result <- call_host("inverseDerivPhiBB", targets = targets, count = n, delta = delta,
                      theta = theta, tOut = rep(NA_real_, n), family = code,
                      stepTol = controls$step_tol, residualTol = controls$residual_tol,
                      maxIter = controls$max_iter, status = rep(NA_integer_, n))
  list(t = result$tOut, status = result$status)
}

# CondB6Prob: P(W <= w | U = u, V = v) in the nested Gumbel copula and its
# derivative in w, elementwise.  Returns list(prob, deriv).
cond_b6_prob <- function(u, v, w, outer_theta, inner_theta) {
  arguments <- list(u = u, v = v, w = w, outer_theta = outer_theta, inner_theta = inner_theta)
  for (name in names(arguments)) arguments[[name]] <- double_vector(arguments[[name]], name)
  arguments <- recycled(arguments)
  ensure_loaded()
  n <- length(arguments$u)
  result <- .C(C_tarpo_r_cond, symbol = routine_symbols[["CondB6Prob"]], n = n, u = arguments$u, v = arguments$v,
               w = arguments$w, outer = arguments$outer_theta, inner = arguments$inner_theta,
               prob = double(n), deriv = double(n), NAOK = TRUE)
  if (result$n < 0L) missing_symbol("CondB6Prob")
  list(prob = result$prob, deriv = result$deriv)
}

# getRandomW_B6: for each draw solves cond_b6_prob(u[i], v[i], w) = targets[i]
# for w by a safeguarded Newton iteration from 0.5.  `u` and `v` have length 1
# or the length of `targets`.  Returns list(w, status) with the status codes of
# inverse_deriv_phi_bb.
get_random_w_b6 <- function(targets, u, v, outer_theta, inner_theta, step_tol = 1e-10,
                        residual_tol = 1e-10, max_iter = 100L) {
  targets <- double_vector(targets, "targets")
  n <- length(targets)
  u <- double_vector(u, "u")
  v <- double_vector(v, "v")
  for (name in c("u", "v")) {
    size <- length(get(name))
    if (size != 1L && size != n)
      stop_argument(name, sprintf("has length %d; expected 1 or %d (the length of 'targets')", size, n))
  }
  u <- rep_len(u, n)
  v <- rep_len(v, n)
  outer_theta <- double_scalar(outer_theta, "outer_theta")
  inner_theta <- double_scalar(inner_theta, "inner_theta")
  controls <- newton_controls(step_tol, residual_tol, max_iter)
  result <- call_host("getRandomW_B6", targets = targets, count = n, u = u, v = v,
                      outerTheta = outer_theta, innerTheta = inner_theta,
                      wOut = rep(NA_real_, n), stepTol = controls$step_tol,
                      residualTol = controls$residual_tol, maxIter = controls$max_iter,
                      status = rep(NA_integer_, n))
  list(w = result$wOut, status = result$status)
}
