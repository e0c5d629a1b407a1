# The empirical copula of raw data against the direct O(n m) count on real,
# tied data, and its bilinear extension against the interpolated node counts.

# C_n(u, v) = #{k : U_k <= u, V_k <= v} / n with U, V from rank() / (n + 1).
step_oracle <- function(x, y, u, v) {
  n <- length(x)
  U <- rank(x) / (n + 1)
  V <- rank(y) / (n + 1)
  v <- rep_len(v, length(u))
  vapply(seq_along(u), function(k) sum(U <= u[k] & V <= v[k]) / n, 0)
}

bilinear_oracle <- function(x, y, u, v) {
  n <- length(x)
  node <- function(i, j) step_oracle(x, y, i / n, j / n)
  u <- pmin(pmax(u, 0), 1)
  v <- pmin(pmax(v, 0), 1)
  i <- pmin(floor(u * n), n - 1)
  j <- pmin(floor(v * n), n - 1)
  t <- u * n - i
  s <- v * n - j
  (1 - t) * (1 - s) * node(i, j) + t * (1 - s) * node(i + 1, j) +
    (1 - t) * s * node(i, j + 1) + t * s * node(i + 1, j + 1)
}

air <- datasets::airquality[complete.cases(datasets::airquality), ]
samples <- list(
  "airquality Ozone:Temp" = list(x = air$Ozone, y = air$Temp),
  "airquality Wind:Solar.R" = list(x = air$Wind, y = air$Solar.R),
  "mtcars cyl:carb" = list(x = mtcars$cyl, y = mtcars$carb),
  "all tied" = list(x = rep(1, 9), y = c(1:4, 4, 4, 7:9)),
  "one pair" = list(x = 2, y = 5))

test_that("the step function is the direct count, ties included", {
  set.seed(16)
  for (name in names(samples)) {
    s <- samples[[name]]
    n <- length(s$x)
    nodes <- seq_len(n) / (n + 1)
    # Random points, the sample's own pseudo-observations (where ties and
    # the <= decide) and points just below them and outside [0, 1].
    u <- c(runif(200), rank(s$x) / (n + 1), nodes - 2^-50, -0.5, 1.5, 0, 1)
    v <- c(runif(200), rank(s$y) / (n + 1), rev(nodes), 0.5, 0.5, 1, 1)
    expect_identical(empirical_copula(s$x, s$y, u, v), step_oracle(s$x, s$y, u, v),
                     label = name)
    at_sample <- step_oracle(s$x, s$y, rank(s$x) / (n + 1), rank(s$y) / (n + 1))
    expect_identical(empirical_copula(s$x, s$y), at_sample, label = paste(name, "at the sample"))
  }
})

test_that("the bilinear extension interpolates the node counts", {
  set.seed(61)
  for (name in names(samples)) {
    s <- samples[[name]]
    n <- length(s$x)
    nodes <- seq_len(n - 1) / n
    u <- c(runif(200), nodes, nodes - 2^-52, -0.2, 1.2)
    v <- c(runif(200), rev(nodes), nodes - 2^-52, 0.3, 0.3)
    ours <- empirical_copula(s$x, s$y, u, v, method = "bilinear")
    expect_equal(ours, bilinear_oracle(s$x, s$y, u, v), tolerance = 1e-13, label = name)
    # Exact at the nodes whose coordinates times n give back i (elsewhere
    # u n rounds just below i and the cell's far corner weighs 1 - 2^-52),
    # and the variables' swap transposes the copula.
    exact <- nodes[nodes * n == seq_len(n - 1)]
    expect_identical(empirical_copula(s$x, s$y, exact, rev(exact), method = "bilinear"),
                     step_oracle(s$x, s$y, exact, rev(exact)), label = paste(name, "nodes"))
    expect_equal(empirical_copula(s$y, s$x, v, u, method = "bi"), ours, tolerance = 1e-15)
  }
})

test_that("shapes, recycling, NA and the sample forms", {
  x <- air$Ozone
  y <- air$Temp
  grid <- matrix(c(0.2, 0.4, 0.6, 0.8), 2, dimnames = list(c("a", "b"), c("p", "q")))
  c <- empirical_copula(x, y, grid, 0.5)
  expect_identical(dim(c), dim(grid))
  expect_identical(dimnames(c), dimnames(grid))
  expect_identical(as.vector(c), step_oracle(x, y, as.vector(grid), 0.5))
  expect_named(empirical_copula(x, y, c(lo = 0.1, hi = 0.9), 0.5), c("lo", "hi"))
  expect_identical(empirical_copula(air[c("Ozone", "Temp")], u = 0.5, v = 0.5),
                   empirical_copula(x, y, 0.5, 0.5))
  expect_identical(empirical_copula(x, y, c(0.5, NA, NaN), 0.5)[2:3], c(NA, NaN))
  expect_identical(empirical_copula(x, y, numeric(0), numeric(0)), numeric(0))
  # A missing sample value: NA everywhere, or the pair dropped with na.rm.
  aq <- datasets::airquality
  expect_identical(empirical_copula(aq$Ozone, aq$Temp, 0.5, 0.5), NA_real_)
  keep <- !is.na(aq$Ozone)
  expect_identical(empirical_copula(aq$Ozone, aq$Temp, c(0.3, 0.5), 0.5, na.rm = TRUE),
                   step_oracle(aq$Ozone[keep], aq$Temp[keep], c(0.3, 0.5), 0.5))
  w <- empirical_copula(aq$Ozone, aq$Temp, na.rm = TRUE)
  expect_identical(is.na(w), !keep)
  expect_identical(w[keep], empirical_copula(aq$Ozone[keep], aq$Temp[keep]))
  expect_true(all(is.na(empirical_copula(aq$Ozone, aq$Temp))))
  expect_identical(empirical_copula(numeric(0), numeric(0), 0.5, 0.5), NA_real_)
})

test_that("bad arguments are tarpo errors naming the argument", {
  x <- air$Ozone
  y <- air$Temp
  cases <- list(
    list(quote(empirical_copula(x, y[-1], 0.5, 0.5)), "y"),
    list(quote(empirical_copula(x, y, 0.5)), "v"),
    list(quote(empirical_copula(x, y, v = 0.5)), "u"),
    list(quote(empirical_copula(x, y, 1:3 / 4, 1:2 / 4)), "v"),
    list(quote(empirical_copula(air[1:3])), "x"),
    list(quote(empirical_copula(x, y, "a", 0.5)), "u"),
    list(quote(empirical_copula(x, y, na.rm = NA)), "na.rm"),
    list(quote(empirical_copula(iris[c(1, 5)])), "x"))
  for (case in cases) {
    e <- error_of(eval(case[[1]]))
    expect_s3_class(e, "tarpo_error")
    expect_identical(e$argument, case[[2]], label = deparse(case[[1]]))
  }
  expect_error(empirical_copula(x, y, 0.5, 0.5, method = "linear"), "should be one of")
})
