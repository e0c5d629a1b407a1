# The Archimedean copula families: generator derivatives, the Gumbel Kendall
# function, the Newton inversion, and the nested Gumbel (B6) conditional
# probability and draws.  The value routines work elementwise over vectors of
# length 1 or of one common length.

# enum tarpo_generator_function: the value routines of tarpo_generator_values.
generator_functions <- c(
  PhiPrimeBB1 = 0L, PhiPrimePrimeBB1 = 1L, PhiPrimeBB2 = 2L, PhiPrimePrimeBB2 = 3L,
  PhiPrimeBB3 = 4L, PhiPrimePrimeBB3 = 5L, PhiPrimeBB6 = 6L, PhiPrimePrimeBB6 = 7L,
  PhiPrimeBB7 = 8L, PhiPrimePrimeBB7 = 9L, PhiPrimeGumbel = 10L, PhiPrimePrimeGumbel = 11L,
  KCGumbel = 12L, PrimeKCGumbel = 13L)

# The result of an elementwise routine shaped like its longest argument (names,
# dim and dimnames kept), as arithmetic in R would give it.
shaped_like <- function(values, arguments) {
  longest <- arguments[[which.max(lengths(arguments))]]
  if (length(longest) != length(values)) return(values)
  attributes(values) <- attributes(longest)[intersect(names(attributes(longest)),
                                                      c("names", "dim", "dimnames"))]
  values
}

# Runs `each(first, parameters)` once per distinct combination of the scalar
# parameters, which is once in the usual case of scalar parameters.  `each`
# returns a vector, or a list of vectors, over `first`.
by_parameters <- function(first, parameters, each) {
  if (all(lengths(parameters) == 1L)) return(each(first, parameters))
  arguments <- recycled(c(list(first = first), parameters))
  n <- length(arguments$first)
  if (n == 0L) return(each(arguments$first, lapply(parameters, `[`, 1L)))
  key <- do.call(paste, c(lapply(arguments[-1L], function(p) sprintf("%a", p)), sep = "/"))
  out <- NULL
  for (group in split(seq_len(n), key)) {
    piece <- each(arguments$first[group], lapply(arguments[-1L], function(p) p[[group[[1L]]]]))
    if (!is.list(piece)) piece <- list(piece)
    if (is.null(out)) out <- rep(list(double(n)), length(piece))
    for (k in seq_along(piece)) out[[k]][group] <- piece[[k]]
  }
  if (length(out) == 1L) out[[1L]] else out
}

generator_value <- function(routine, t, delta, theta = 0, call = sys.call(-1L)) {
  original <- list(t = t, delta = delta, theta = theta)
  t_values <- double_vector(t, "t")
  parameters <- list(delta = double_vector(delta, "delta"), theta = double_vector(theta, "theta"))
  code <- generator_functions[[routine]]
  threads <- default_threads()
  values <- by_parameters(t_values, parameters, function(t, p) {
    api_value(.Call(C_tarpo_r_generator_values, code, t, p$delta, p$theta, threads), call)
  })
  shaped_like(values, original)
}

phi_prime_bb1 <- function(t, delta, theta) generator_value("PhiPrimeBB1", t, delta, theta)
phi_prime_prime_bb1 <- function(t, delta, theta) generator_value("PhiPrimePrimeBB1", t, delta, theta)
phi_prime_bb2 <- function(t, delta, theta) generator_value("PhiPrimeBB2", t, delta, theta)
phi_prime_prime_bb2 <- function(t, delta, theta) generator_value("PhiPrimePrimeBB2", t, delta, theta)
phi_prime_bb3 <- function(t, delta, theta) generator_value("PhiPrimeBB3", t, delta, theta)
phi_prime_prime_bb3 <- function(t, delta, theta) generator_value("PhiPrimePrimeBB3", t, delta, theta)
phi_prime_bb6 <- function(t, delta, theta) generator_value("PhiPrimeBB6", t, delta, theta)
phi_prime_prime_bb6 <- function(t, delta, theta) generator_value("PhiPrimePrimeBB6", t, delta, theta)
phi_prime_bb7 <- function(t, delta, theta) generator_value("PhiPrimeBB7", t, delta, theta)
phi_prime_prime_bb7 <- function(t, delta, theta) generator_value("PhiPrimePrimeBB7", t, delta, theta)
phi_prime_gumbel <- function(t, delta) generator_value("PhiPrimeGumbel", t, delta)
phi_prime_prime_gumbel <- function(t, delta) generator_value("PhiPrimePrimeGumbel", t, delta)
kc_gumbel <- function(t, delta) generator_value("KCGumbel", t, delta)
prime_kc_gumbel <- function(t, delta) generator_value("PrimeKCGumbel", t, delta)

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
  result <- call_host(C_inverseDerivPhiBB, targets = targets, count = n, delta = delta,
                      theta = theta, tOut = rep(NA_real_, n), family = code,
                      stepTol = controls$step_tol, residualTol = controls$residual_tol,
                      maxIter = controls$max_iter, status = rep(NA_integer_, n))
  list(t = result$tOut, status = result$status)
}

# CondB6Prob: P(W <= w | U = u, V = v) in the nested Gumbel copula and its
# derivative in w, elementwise.  Returns list(prob, deriv), each shaped like
# the longest argument.
cond_b6_prob <- function(u, v, w, outer_theta, inner_theta) {
  original <- list(u = u, v = v, w = w, outer_theta = outer_theta, inner_theta = inner_theta)
  data <- recycled(list(u = double_vector(u, "u"), v = double_vector(v, "v"),
                        w = double_vector(w, "w")))
  parameters <- list(outer_theta = double_vector(outer_theta, "outer_theta"),
                     inner_theta = double_vector(inner_theta, "inner_theta"))
  n <- length(data$u)
  threads <- default_threads()
  call <- sys.call()
  both <- by_parameters(seq_len(n), parameters, function(rows, p) {
    api_value(.Call(C_tarpo_r_cond_b6_prob_values, data$u[rows], data$v[rows], data$w[rows],
                    p$outer_theta, p$inner_theta, threads), call)
  })
  list(prob = shaped_like(both[[1L]], original), deriv = shaped_like(both[[2L]], original))
}

# The parameters of the nested Gumbel copula: 1 <= outer <= inner, finite.
nested_gumbel_parameters <- function(theta_outer, theta_inner) {
  theta_outer <- bounded_scalar(theta_outer, "theta_outer", 1)
  theta_inner <- bounded_scalar(theta_inner, "theta_inner", 1)
  if (theta_inner < theta_outer)
    stop_argument("theta_inner", sprintf("must be at least 'theta_outer' (%g)", theta_outer))
  c(theta_outer, theta_inner)
}

# Conditioning values: in (0, 1) or NA.
open_unit <- function(x, name) {
  values <- double_vector(x, name)
  if (any(!is.na(values) & (values <= 0 | values >= 1)))
    stop_argument(name, "must lie strictly between 0 and 1")
  values
}

# The conditional quantile: the w with P(W <= w | U = u, V = v) = p, by the
# bracketed solver (|w - w*| <= 1e-12).
qnested_gumbel_cond <- function(p, u, v, theta_outer, theta_inner,
                                threads = getOption("tarpo.threads", 0L)) {
  original <- list(p = p, u = u, v = v)
  data <- recycled(list(p = double_vector(p, "p"), u = open_unit(u, "u"), v = open_unit(v, "v")))
  if (any(!is.na(data$p) & (data$p < 0 | data$p > 1))) stop_argument("p", "must lie in [0, 1]")
  theta <- nested_gumbel_parameters(theta_outer, theta_inner)
  threads <- threads_argument(threads)
  w <- api_value(.Call(C_tarpo_r_nested_gumbel_draws, data$p, data$u, data$v, theta[[1L]],
                       theta[[2L]], threads), sys.call())
  w[is.na(data$p) | is.na(data$u) | is.na(data$v)] <- NA_real_
  shaped_like(w, original)
}

# Draws of W given U = u and V = v in the nested Gumbel copula: the conditional
# quantile of uniforms from runif(), so that set.seed() reproduces them.
rnested_gumbel_cond <- function(u, v, theta_outer, theta_inner, threads = getOption("tarpo.threads", 0L)) {
  original <- list(u = u, v = v)
  data <- recycled(list(u = open_unit(u, "u"), v = open_unit(v, "v")))
  theta <- nested_gumbel_parameters(theta_outer, theta_inner)
  threads <- threads_argument(threads)
  targets <- stats::runif(length(data$u))
  w <- api_value(.Call(C_tarpo_r_nested_gumbel_draws, targets, data$u, data$v, theta[[1L]],
                       theta[[2L]], threads), sys.call())
  w[is.na(data$u) | is.na(data$v)] <- NA_real_
  shaped_like(w, original)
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
  result <- call_host(C_getRandomW_B6, targets = targets, count = n, u = u, v = v,
                      outerTheta = outer_theta, innerTheta = inner_theta,
                      wOut = rep(NA_real_, n), stepTol = controls$step_tol,
                      residualTol = controls$residual_tol, maxIter = controls$max_iter,
                      status = rep(NA_integer_, n))
  list(w = result$wOut, status = result$status)
}
