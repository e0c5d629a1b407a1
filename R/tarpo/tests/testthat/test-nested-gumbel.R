# Conditional draws in the nested Gumbel copula.

test_that("draws are reproducible under set.seed() and solve the conditional law", {
  set.seed(11)
  u <- runif(300, 0.02, 0.98)
  v <- runif(300, 0.02, 0.98)
  set.seed(42)
  w <- rnested_gumbel_cond(u, v, 2, 6, threads = 2)
  set.seed(42)
  expect_identical(rnested_gumbel_cond(u, v, 2, 6, threads = 1), w)
  set.seed(42)
  targets <- runif(300)
  # The draw is the conditional quantile of the uniform runif() gave.
  expect_equal(cond_b6_prob(u, v, w, 2, 6)$prob, targets, tolerance = 1e-9)
  expect_identical(qnested_gumbel_cond(targets, u, v, 2, 6), w)
})

test_that("draws converge where the Newton iteration cycles", {
  # getRandomW_B6 returns 0.4997 here; the root is 0.8136.
  w <- qnested_gumbel_cond(0.6229, 0.8811, 0.8169, 2, 6)
  expect_equal(cond_b6_prob(0.8811, 0.8169, w, 2, 6)$prob, 0.6229, tolerance = 1e-12)
})

test_that("shape, NA and parameters", {
  u <- matrix(c(0.2, 0.4, NA, 0.8), 2, dimnames = list(c("a", "b"), NULL))
  w <- qnested_gumbel_cond(0.5, u, 0.5, 1.5, 3)
  expect_identical(dimnames(w), dimnames(u))
  expect_true(is.na(w[1, 2]))
  expect_error(rnested_gumbel_cond(0.5, 0.5, 3, 2), "'theta_inner'", class = "tarpo_error")
  expect_error(rnested_gumbel_cond(0.5, 0.5, 0.5, 2), "'theta_outer'", class = "tarpo_error")
  expect_error(rnested_gumbel_cond(0.5, 0.5, Inf, Inf), "'theta_outer'", class = "tarpo_error")
  expect_error(rnested_gumbel_cond(1.5, 0.5, 2, 3), "'u'", class = "tarpo_error")
  expect_error(qnested_gumbel_cond(2, 0.5, 0.5, 2, 3), "'p'", class = "tarpo_error")
})

test_that("value routines keep names and dims and match the direct formula", {
  t <- matrix(c(0.1, 0.3, 0.5, 0.9), 2, dimnames = list(c("r1", "r2"), c("c1", "c2")))
  # The Gumbel generator phi(t) = (-log t)^delta: phi'(t) = -delta (-log t)^(delta - 1) / t.
  expect_equal(phi_prime_gumbel(t, 2.5), -2.5 * (-log(t))^1.5 / t, tolerance = 1e-13)
  expect_identical(dimnames(phi_prime_gumbel(t, 2.5)), dimnames(t))
  # Vector parameters are taken elementwise.
  expect_equal(phi_prime_gumbel(c(0.3, 0.3), c(2, 3)),
               c(phi_prime_gumbel(0.3, 2), phi_prime_gumbel(0.3, 3)), tolerance = 0)
  expect_identical(names(kernel7(c(a = 0, b = 1))), c("a", "b"))
  expect_equal(kernel7(c(0, 1, 4)), exp(-c(0, 1, 4) / 2), tolerance = 1e-15)
})

test_that("the Gumbel generator agrees with fCopulae", {
  skip_if_not_installed("fCopulae")
  t <- c(0.05, 0.2, 0.5, 0.8, 0.95)
  for (alpha in c(1.5, 3)) {
    expect_equal(phi_prime_gumbel(t, alpha),
                 as.vector(fCopulae::Phi(t, alpha = alpha, type = "4", inv = FALSE, deriv = "1")),
                 tolerance = 1e-12)
  }
})
