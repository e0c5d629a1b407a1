test_that("copula routines match their tables and oracles", {
# The empirical copula toolkit against base R: findInterval, cumsum, cor, and
# the worked cases of each routine.
set.seed(20261221)

# ---- empirfunc: the count of sample elements at or below each value,
# which is findInterval; values at or above the sample's maximum stay unset.
steps_oracle <- function(values, sample) {
  counts <- findInterval(values, sample)
  counts[counts == length(sample)] <- NA_integer_
  counts
}
for (case in list(
  list(values = c(0.1, 0.2, 0.3), sample = c(0.15, 0.25, 0.35, 0.45)),
  list(values = c(0.1, 0.2, 0.3), sample = c(0.2, 0.2, 0.2)),
  list(values = sort(runif(300)), sample = sort(runif(200))),
  list(values = sort(round(runif(100) * 10)), sample = sort(round(runif(50) * 10))),
  list(values = c(-1, 0, 5), sample = numeric(0)),
  list(values = numeric(0), sample = c(1, 2, 3)))) {
  check_equal(empirfunc(case$values, case$sample), steps_oracle(case$values, case$sample),
              sprintf("empirfunc on %d values and %d sample elements",
                      length(case$values), length(case$sample)))
}
check_equal(empirfunc(c(0.1, 0.2, 0.3), c(0.2, 0.2, 0.2), unset = -1L), c(0L, -1L, -1L),
            "empirfunc keeps the given fill in unplaced entries")

# ---- empircop: two-dimensional cumulative sums, wrapping in 32 bits.
cumulative_oracle <- function(cells) {
  # apply() drops the dimensions of a single row or column: put them back.
  storage.mode(cells) <- "double"
  columns <- matrix(apply(cells, 2, cumsum), nrow(cells))
  sums <- matrix(t(apply(columns, 1, cumsum)), nrow(cells))
  wrapped <- (sums + 2^31) %% 2^32 - 2^31
  matrix(as.integer(wrapped), nrow(cells))
}
for (n in c(1L, 2L, 7L, 40L)) {
  cells <- matrix(sample.int(5L, n * n, replace = TRUE) - 1L, n)
  check_equal(empircop(cells), cumulative_oracle(cells), sprintf("empircop, n = %d", n))
}
check_equal(empircop(matrix(1:4, 2, byrow = TRUE)), matrix(c(1L, 4L, 3L, 10L), 2),
            "empircop of the 2 x 2 table 1, 2, 3, 4")
# (A sum that wraps to -2^31 would read as NA in R, whose integer NA is that value.)
big <- matrix(c(.Machine$integer.max, 2L, 0L, 0L), 2)
check_equal(empircop(big), cumulative_oracle(big), "empircop wraps on overflow")
check_equal(dim(empircop(matrix(integer(0), 0, 0))), c(0L, 0L), "empircop, n = 0")

# ---- interpcop: the worked cases on K = 5 (h = 1/3).
grid <- c(0, 0.2, 0.4, 0.6, 1.0)
interpolation_cases <- data.frame(
  u = c(0.5, 1, 1.34, 0.5, 1.34, 0),
  v = c(0.5, 1, 0.5, 1.34, 1.34, 0),
  expected = c(5 / 12, 1, 0.5, 0.5, 1 / 3, 0))
check_equal(interpcop(grid, grid, 0:4, interpolation_cases$u, interpolation_cases$v),
            interpolation_cases$expected, "interpcop on the worked cases",
            tolerance = 1e-14)
check_equal(interpcop(grid, grid, 0:4, c(-0.2, 0.5), c(0.5, 0.5)), c(NaN, 5 / 12),
            "a query outside the grid gives NaN and the next one is computed", tolerance = 1e-14)
check_equal(interpcop(grid, grid, c(0, 9, 2, 3, 4), 0.5, 0.5), NaN,
            "a y_index outside the arrays gives NaN")
check_equal(interpcop(grid, grid, 0:4, numeric(0), numeric(0)), numeric(0),
            "no query points")
check_equal(interpcop(c(0, 1), c(0, 1), 0:1, 0.5, 0.5), NaN, "a grid without a step")

# ---- rho_ec and tau_ec: the worked cases, then cor() on permutations.
rank_cases <- list(
  list(ranks = c(0, 1), rho = 1, tau = 1),
  list(ranks = c(1, 0), rho = -1, tau = -1),
  list(ranks = c(1, 0, 2), rho = 0.5, tau = 1 / 3),
  list(ranks = c(2, 0, 1), rho = -0.5, tau = -1 / 3),
  list(ranks = c(3, 1, 0, 2), rho = -0.4, tau = -1 / 3),
  list(ranks = c(0, 0), rho = 3, tau = -1),
  list(ranks = 0, rho = NaN, tau = NaN))
for (case in rank_cases) {
  label <- paste(case$ranks, collapse = ", ")
  check_equal(rho_ec(case$ranks), case$rho, paste("rho_ec of", label), tolerance = 1e-15)
  check_equal(tau_ec(case$ranks), case$tau, paste("tau_ec of", label))
}
check_equal(tau_ec(c(10, 20, 30)), 1, "tau_ec uses only the order of the values")
check_equal(tau_ec(c(0, 5, 2)), 1 / 3, "tau_ec accepts values outside 0..n-1")
check_equal(tau_ec(integer(0)), NaN, "tau_ec of no pairs")
for (n in c(3L, 10L, 200L, 2000L)) {
  ranks <- sample.int(n) - 1L
  check_equal(rho_ec(ranks), cor(seq_len(n), ranks, method = "spearman"),
              sprintf("rho_ec against cor() for n = %d", n), tolerance = 1e-12)
  check_equal(tau_ec(ranks), cor(seq_len(n), ranks, method = "kendall"),
              sprintf("tau_ec against cor() for n = %d", n), tolerance = 1e-12)
}

# ---- joint_density against findInterval-based counts.
histogram_oracle <- function(x, y, x_breaks, y_breaks, x_shift, y_shift) {
  m <- length(x_breaks) - 1L
  bin <- function(values, breaks) {
    pmin(findInterval(values, breaks, left.open = TRUE), m)
  }
  a <- bin(x, x_breaks - x_shift)
  b <- bin(y, y_breaks - y_shift)
  keep <- a > 0 & b > 0
  matrix(tabulate(a[keep] + m * (b[keep] - 1L), m * m), m, m)
}
check_equal(joint_density(c(0.5, 0.6, 2.5, 2.6, 10), c(0.6, 0.5, 0.9, 2.5, 10), 0:3, 0:3,
                            0.5, 0.5),
            matrix(c(0, 1, 0, 1, 0, 1, 0, 0, 2), 3), "joint_density, worked case")
x <- c(rnorm(400), 0:4)
y <- c(rnorm(400), 4:0)
breaks_x <- seq(-3, 3, by = 0.5)
breaks_y <- seq(-2, 4, by = 0.5)
counts <- joint_density(x, y, breaks_x, breaks_y, 0.25, -0.5)
check_equal(counts, histogram_oracle(x, y, breaks_x, breaks_y, 0.25, -0.5),
            "joint_density against findInterval")
check_equal(joint_density(x, y, breaks_x, breaks_y, 0.25, -0.5, counts = counts), 2 * counts,
            "joint_density adds to the counts it is given")
check_equal(joint_density(x, y, 0, 0), matrix(numeric(0), 0, 0), "no bins")

# ---- get2peaks: the worked cases.
peak_cases <- list(
  list(c(0.1, 0.5, 1.2, 2.7, 2.9), c(3, 5, 4, 1, 2), 3, c(5, 4, 2), c(3, -999, 1), FALSE),
  list(c(0.5, 2.5), c(1, 2), 3, c(1, 2, -999), c(-9999, -999, -999), TRUE),
  list(c(1.5, 1.6), c(2, 3), 2, c(3, -999), c(2, -999), FALSE),
  list(c(0.5, 1.0), c(5, 6), 2, c(5, 6), c(-9999, -999), FALSE),
  list(c(0.5, 0.6), c(5, 5), 1, 5, 5, FALSE),
  list(c(0.5, 0.6), c(-10000, 3), 1, 3, -9999, FALSE),
  list(numeric(0), numeric(0), 2, c(-9999, -999), c(-9999, -999), FALSE),
  list(c(0.2, 0.4, 1.5, 5.5), c(1, 2, 3, 4), 2, c(2, 3), c(1, -999), FALSE))
for (case in peak_cases) {
  label <- paste(case[[1]], collapse = ", ")
  peaks <- get2peaks(case[[1]], case[[2]], case[[3]])
  check_equal(peaks$largest, case[[4]], paste("get2peaks largest,", label))
  check_equal(peaks$second_largest, case[[5]], paste("get2peaks second largest,", label))
  check_equal(peaks$gap, case[[6]], paste("get2peaks gap flag,", label))
}
check_equal(get2peaks(c(0.1, 0.5, 1.2, 2.7, 2.9), c(3, 5, 4, 1, 2))$largest, c(5, 4, 2),
            "get2peaks counts the groups itself")

})
