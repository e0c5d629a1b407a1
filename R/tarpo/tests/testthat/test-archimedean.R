test_that("archimedean routines match their tables and oracles", {
# The Archimedean families against base R: symbolic derivatives (stats::D) of
# each generator, uniroot for the inversions, and the nested Gumbel copula's
# conditional distribution from its own mixed partial derivatives.

# ---- Generator derivatives: the routines against D() of the generator.
generators <- list(
  BB1 = quote((t^(-theta) - 1)^delta),
  BB2 = quote(exp(delta * (t^(-theta) - 1)) - 1),
  BB3 = quote(exp(delta * (-log(t))^theta) - 1),
  BB6 = quote((-log(1 - (1 - t)^theta))^delta),
  BB7 = quote((1 - (1 - t)^theta)^(-delta) - 1),
  Gumbel = quote((-log(t))^delta))
routines <- list(
  BB1 = list(phi_prime_bb1, phi_prime_prime_bb1), BB2 = list(phi_prime_bb2, phi_prime_prime_bb2),
  BB3 = list(phi_prime_bb3, phi_prime_prime_bb3), BB6 = list(phi_prime_bb6, phi_prime_prime_bb6),
  BB7 = list(phi_prime_bb7, phi_prime_prime_bb7),
  Gumbel = list(function(t, delta, theta) phi_prime_gumbel(t, delta),
                function(t, delta, theta) phi_prime_prime_gumbel(t, delta)))
parameters <- list(c(delta = 1.5, theta = 0.7), c(delta = 2.5, theta = 1.8),
                   c(delta = 1.1, theta = 3))
t <- seq(0.05, 0.95, by = 0.05)
# Different but equivalent closed forms: a few units in the last place apart,
# a little more where a form subtracts nearly equal terms.
derivative_tolerance <- 1e-11
for (family in names(generators)) {
  first <- D(generators[[family]], "t")
  second <- D(first, "t")
  for (p in parameters) {
    scope <- list(t = t, delta = p[["delta"]], theta = p[["theta"]])
    label <- sprintf("%s at delta %g, theta %g", family, p[["delta"]], p[["theta"]])
    check_equal(routines[[family]][[1]](t, p[["delta"]], p[["theta"]]), eval(first, scope),
                paste("phi'", label), tolerance = derivative_tolerance)
    check_equal(routines[[family]][[2]](t, p[["delta"]], p[["theta"]]), eval(second, scope),
                paste("phi''", label), tolerance = derivative_tolerance)
  }
}

# The Gumbel Kendall function K(t) = t - phi(t) / phi'(t), and its derivative.
kendall <- call("-", quote(t), call("/", generators$Gumbel, D(generators$Gumbel, "t")))
for (delta in c(1, 1.7, 4)) {
  scope <- list(t = t, delta = delta)
  check_equal(kc_gumbel(t, delta), eval(kendall, scope), sprintf("K at delta %g", delta),
              tolerance = 1e-13)
  check_equal(prime_kc_gumbel(t, delta), eval(D(kendall, "t"), scope),
              sprintf("K' at delta %g", delta), tolerance = 1e-12)
}

# Worked values, the argument order (t, delta, theta), and the forms at the ends.
value_cases <- list(
  list(phi_prime_bb1(0.5, 2, 1), -8), list(phi_prime_prime_bb1(0.5, 2, 1), 64),
  list(phi_prime_bb1(0.5, 1, 2), -16), list(phi_prime_bb7(0.5, 1, 1), -4),
  list(phi_prime_prime_bb7(0.5, 1, 1), 16), list(phi_prime_bb3(0.5, 2, 1), -16),
  list(phi_prime_bb7(0.5, 2, 1), -16), list(phi_prime_bb6(0.5, 1, 2), -4 / 3),
  list(phi_prime_bb6(0.5, 2, 1), -4 * log(2)), list(phi_prime_gumbel(0.5, 1), -2),
  list(phi_prime_prime_gumbel(0.5, 1), 4), list(kc_gumbel(1, 3), 1),
  list(prime_kc_gumbel(1, 4), 0.75), list(kc_gumbel(0.5, 2), 0.5 + 0.25 * log(2)),
  list(phi_prime_bb3(1, 2, 1.5), NaN))
for (i in seq_along(value_cases)) {
  check_equal(value_cases[[i]][[1]], value_cases[[i]][[2]], sprintf("worked value %d", i),
              tolerance = 1e-14)
}
check_equal(phi_prime_bb1(c(0.25, 0.5), 1, 1), c(-16, -4), "vectors recycle a scalar parameter")
check_equal(phi_prime_gumbel(numeric(0), 2), numeric(0), "an empty argument gives no values")

# ---- inverse_deriv_phi_bb: solutions against uniroot, and the outcome codes.
for (family in c("BB1", "BB2", "BB3", "BB6", "BB7", "Gumbel")) {
  p <- c(delta = 1.6, theta = 1.4)
  g <- function(t) routines[[family]][[1]](t, p[["delta"]], p[["theta"]])
  roots <- c(0.2, 0.35, 0.6, 0.8)
  solved <- inverse_deriv_phi_bb(g(roots), family, p[["delta"]], p[["theta"]], step_tol = 1e-13,
                              residual_tol = 1e-9, max_iter = 200L)
  oracle <- vapply(g(roots), function(y) {
    uniroot(function(t) g(t) - y, c(0.01, 0.99), tol = 1e-14)$root
  }, numeric(1))
  check_equal(solved$t, oracle, paste("inverse_deriv_phi_bb against uniroot,", family),
              tolerance = 1e-8)
  check(all(solved$status != 0L), paste("inverse_deriv_phi_bb stops before its step limit,", family))
}
kendall_targets <- inverse_deriv_phi_bb(c(0.3, 0.6, 0.9), "gumbel_kendall", delta = 1,
                                     step_tol = 1e-10, residual_tol = 1e-10)
kendall_oracle <- vapply(c(0.3, 0.6, 0.9), function(y) {
  uniroot(function(t) t - t * log(t) - y, c(1e-9, 1), tol = 1e-14)$root
}, numeric(1))
check_equal(kendall_targets$t, kendall_oracle, "Kendall function inversion", tolerance = 1e-9)
check_equal(round(kendall_targets$t, 4), c(0.0872, 0.2525, 0.5875), "Kendall function values")
check_equal(kendall_targets$status, c(1L, 1L, 1L), "Kendall function inversion codes")
warm <- inverse_deriv_phi_bb(c(-2, -2), 8, delta = 2, step_tol = 1e-8, residual_tol = 1e-3,
                          max_iter = 50L)
check_equal(warm$status, c(3L, 1L), "the second target starts from the first's result")
check_equal(warm$t, rep(uniroot(function(t) log(t) / t + 1, c(0.1, 1), tol = 1e-12)$root, 2),
            "warm start values", tolerance = 1e-3)

newton_cases <- list(
  list(max_iter = 0L, step_tol = 1e-8, residual_tol = 1e-8, family = 1, t = 0.5, status = 0L),
  list(max_iter = 5L, step_tol = 2, residual_tol = 2, family = 1, t = 0.5, status = 1L),
  list(max_iter = 5L, step_tol = 2, residual_tol = 0.5, family = 1, t = 0.5, status = 2L),
  list(max_iter = 5L, step_tol = 1, residual_tol = 0.5, family = 1, t = 0.5, status = 3L),
  list(max_iter = 5L, step_tol = NaN, residual_tol = 0.5, family = 1, t = 0.5, status = 3L),
  list(max_iter = 1L, step_tol = 1e-8, residual_tol = 1e-8, family = 1, t = 0.5, status = 0L),
  list(max_iter = 2L, step_tol = 1e-8, residual_tol = 1e-8, family = 1, t = 0.5, status = 1L))
for (case in newton_cases) {
  label <- sprintf("inverse_deriv_phi_bb, family %g, max_iter %d, tolerances %g and %g",
                   case$family, case$max_iter, case$step_tol, case$residual_tol)
  result <- inverse_deriv_phi_bb(c(-4, -4), case$family, delta = 1, theta = 1,
                              step_tol = case$step_tol, residual_tol = case$residual_tol,
                              max_iter = case$max_iter)
  check_equal(result$t, rep(case$t, 2), paste(label, "(t)"))
  check_equal(result$status, rep(case$status, 2), paste(label, "(status)"))
}
nan_target <- inverse_deriv_phi_bb(c(NaN, -4), "BB1", delta = 1, theta = 1)
check_equal(nan_target$t, c(NaN, 0.5), "after a NaN result the next target starts at 0.5 again")
check_equal(inverse_deriv_phi_bb(numeric(0), "BB1", 1, 1)$t, numeric(0), "no targets")

# ---- The nested Gumbel copula: conditional probability from D() of C3 and C2.
C2 <- quote(exp(-((-log(u))^ti + (-log(v))^ti)^(1 / ti)))
C3 <- substitute(exp(-((-log(C))^to + (-log(w))^to)^(1 / to)), list(C = C2))
conditional <- call("/", D(D(C3, "u"), "v"), D(D(C2, "u"), "v"))
density <- D(conditional, "w")
points <- expand.grid(u = c(0.2, 0.7), v = c(0.35, 0.9), w = c(0.1, 0.5, 0.85))
for (thetas in list(c(1.5, 2.5), c(1.2, 1.2), c(2, 4))) {
  scope <- c(as.list(points), list(to = thetas[1], ti = thetas[2]))
  result <- cond_b6_prob(points$u, points$v, points$w, thetas[1], thetas[2])
  label <- sprintf("outer %g, inner %g", thetas[1], thetas[2])
  check_equal(result$prob, eval(conditional, scope), paste("conditional probability,", label),
              tolerance = 1e-10)
  check_equal(result$deriv, eval(density, scope), paste("conditional density,", label),
              tolerance = 1e-9)
}
independent <- cond_b6_prob(0.3, 0.6, c(0.1, 0.4, 0.9), 1, 1)
check_equal(independent$prob, c(0.1, 0.4, 0.9), "independent third variable",
            tolerance = 1e-13)
check_equal(independent$deriv, c(1, 1, 1), "independent third variable, density",
            tolerance = 1e-13)
check_equal(cond_b6_prob(0.3, 0.6, 1, 1.5, 2)$prob, 1, "probability one at w = 1",
            tolerance = 1e-14)

# ---- get_random_w_b6: the draws solve the conditional probability for the targets.
set.seed(7)
targets <- runif(50)
u <- runif(50)
draws <- get_random_w_b6(targets, u, 0.4, outer_theta = 1.5, inner_theta = 2.5, step_tol = 1e-12,
                     residual_tol = 1e-12)
check(all(draws$status %in% c(1L, 3L)), "every draw converges")
check_equal(cond_b6_prob(u, 0.4, draws$w, 1.5, 2.5)$prob, targets,
            "conditional probability at the draws", tolerance = 1e-10)
limited <- get_random_w_b6(c(0.2, 0.7), c(0.3, 0.5), c(0.4, 0.6), 1.5, 2.5, max_iter = 0L)
check_equal(limited$w, c(0.5, 0.5), "no step with max_iter 0")
check_equal(limited$status, c(0L, 0L), "status 0 with max_iter 0")
no_step <- get_random_w_b6(0.2, 0.3, 0.4, 1.5, 2.5, step_tol = 2, residual_tol = 0.5)
check_equal(c(no_step$w, no_step$status), c(0.5, 2), "a step tolerance above 1 takes no step")

})
