# kernel_regression and select_bandwidth against a direct weighted average in
# R, stats::ksmooth, KernSmooth::locpoly and leave-one-out by separate fits.

# The kernels of length-scale bandwidths, closed supports, as functions of the
# scaled distance r.
length_scale_kernels <- list(
  box = function(r) ifelse(r <= 1, 0.5, 0),
  cosine = function(r) ifelse(r <= 1, cos(pi / 2 * r), 0),
  triangular = function(r) ifelse(r <= 1, 1 - r, 0),
  epanechnikov = function(r) ifelse(r <= 1, 1 - r^2, 0),
  biweight = function(r) ifelse(r <= 1, (1 - r^2)^2, 0),
  triweight = function(r) ifelse(r <= 1, (1 - r^2)^3, 0),
  gaussian = function(r) exp(-r^2 / 2))

# The estimate at each row of `points`, one point at a time; NA without weight.
direct_fit <- function(x, y, points, kernel, h) {
  x <- t(as.matrix(x))
  points <- as.matrix(points)
  vapply(seq_len(nrow(points)), function(j) {
    r <- sqrt(colSums(((points[j, ] - x) / h)^2))
    w <- length_scale_kernels[[kernel]](r)
    if (sum(w) == 0) NA_real_ else sum(w * y) / sum(w)
  }, 0)
}

test_that("every kernel equals the direct weighted average, NA out of reach", {
  set.seed(21)
  x2 <- cbind(a = runif(80), b = runif(80, 0, 3))
  y2 <- x2[, 1] - 2 * x2[, 2] + rnorm(80, sd = 0.05)
  # Inside, at the edge and far outside the design.
  p2 <- rbind(cbind(runif(12, 0.1, 0.9), runif(12, 0.3, 2.7)), c(1.05, 1.5), c(5, 5))
  # Integer design: points at scaled distance exactly 1 are inside the support.
  x1 <- 0:10
  y1 <- (0:10)^2
  p1 <- c(5, 0, 10, 5.5, 12)
  for (kernel in names(length_scale_kernels)) {
    h2 <- c(0.25, 0.6)
    fit <- kernel_regression(x2, y2, kernel = kernel, bandwidth = h2)
    check_equal(unname(predict(fit, p2)), direct_fit(x2, y2, p2, kernel, h2),
                paste("two coordinates, own bandwidths,", kernel), tolerance = 1e-12)
    check_equal(unname(fitted(fit)), direct_fit(x2, y2, x2, kernel, h2),
                paste("fitted values,", kernel), tolerance = 1e-12)
    one <- kernel_regression(x2, y2, kernel = kernel, bandwidth = 0.4)
    check_equal(unname(one$bandwidth), c(0.4, 0.4), paste("one bandwidth recycled,", kernel))
    check_equal(unname(predict(one, p2)), direct_fit(x2, y2, p2, kernel, 0.4),
                paste("a recycled bandwidth,", kernel), tolerance = 1e-12)
    fit1 <- kernel_regression(x1, y1, kernel = kernel, bandwidth = 1)
    check_equal(unname(predict(fit1, p1)), direct_fit(x1, y1, p1, kernel, 1),
                paste("closed support at distance 1,", kernel), tolerance = 1e-12)
  }
  expect_equal(predict(kernel_regression(x1, y1, kernel = "box", bandwidth = 1), 5),
               mean(c(16, 25, 36)))
  expect_equal(predict(kernel_regression(x1, y1, kernel = "triangular", bandwidth = 1), 5), 25)
})

test_that("box and normal kernels equal stats::ksmooth", {
  set.seed(5)
  # A gap in the design, where the box kernel reaches nothing (NA in both).
  x <- sort(c(runif(100, 0, 0.4), runif(100, 0.6, 1)))
  y <- sin(6 * x) + rnorm(200, sd = 0.1)
  points <- seq(0, 1, length.out = 57)
  # ksmooth's box kernel is 1 on |x - x0| <= b/2: a length scale of b / 2.
  for (b in c(0.05, 0.3)) {
    ks <- stats::ksmooth(x, y, "box", bandwidth = b, x.points = points)
    fit <- kernel_regression(x, y, kernel = "box", bandwidth = b / 2)
    check_equal(unname(predict(fit, points)), ks$y, paste("ksmooth box, bandwidth", b),
                tolerance = 1e-13)
  }
  expect_true(anyNA(stats::ksmooth(x, y, "box", bandwidth = 0.05, x.points = points)$y))
  # ksmooth's normal kernel has sd h = 0.3706506 b and is cut off at 4 h; with
  # 4 h beyond the whole design the cut-off removes nothing.
  b <- 1
  h <- 0.3706506 * b
  ks <- stats::ksmooth(x, y, "normal", bandwidth = b, x.points = points)
  fit <- kernel_regression(x, y, kernel = "gaussian", bandwidth = h)
  check_equal(unname(predict(fit, points)), ks$y, "ksmooth normal, no cut-off", tolerance = 1e-12)
  # A narrower one is cut off: it equals the fit on the design within 4 h.
  b <- 0.2
  h <- 0.3706506 * b
  ks <- stats::ksmooth(x, y, "normal", bandwidth = b, x.points = points)
  truncated <- vapply(points, function(p) {
    near <- abs(x - p) <= 4 * h
    if (!any(near)) NA_real_
    else predict(kernel_regression(x[near], y[near], bandwidth = h), p)
  }, 0)
  check_equal(truncated, ks$y, "ksmooth normal, cut off at 4 sd", tolerance = 1e-12)
})

test_that("the Gaussian kernel equals KernSmooth::locpoly of degree 0 on its grid", {
  skip_if_not_installed("KernSmooth")
  set.seed(8)
  # Design points on locpoly's grid: its linear binning is then exact, and with
  # 4 h beyond the grid its kernel truncation removes nothing.
  grid <- seq(0, 1, length.out = 101)
  x <- grid[sample.int(101, 300, replace = TRUE)]
  y <- cos(3 * x) + rnorm(300, sd = 0.1)
  h <- 0.3
  lp <- KernSmooth::locpoly(x, y, degree = 0, bandwidth = h, gridsize = 101, range.x = c(0, 1))
  fit <- kernel_regression(x, y, bandwidth = h)
  check_equal(unname(predict(fit, lp$x)), lp$y, "locpoly, degree 0", tolerance = 1e-10)
})

test_that("the leave-one-out score equals n separate fits, ties kept", {
  set.seed(13)
  n <- 40
  # Ties in the first coordinate: a left-out point's ties stay in its fit.
  x <- cbind(a = round(runif(n), 1), b = runif(n))
  y <- x[, 1]^2 + x[, 2] + rnorm(n, sd = 0.1)
  loo <- function(kernel, h) {
    left_out <- vapply(seq_len(n), function(i) {
      predict(kernel_regression(x[-i, ], y[-i], kernel = kernel, bandwidth = h),
              x[i, , drop = FALSE])
    }, 0)
    mean((y - left_out)^2)
  }
  for (kernel in c("epanechnikov", "gaussian", "box")) {
    h <- c(0.35, 0.5)
    fit <- kernel_regression(x, y, kernel = kernel, bandwidth = h)
    check_equal(summary(fit)$cv, loo(kernel, h), paste("leave-one-out,", kernel),
                tolerance = 1e-12)
  }
  # A point without neighbours once left out: the score is not a number.
  lonely <- kernel_regression(c(0, 0.1, 5), c(1, 2, 3), kernel = "epanechnikov", bandwidth = 1)
  expect_true(is.na(summary(lonely)$cv))

  # The selected bandwidths: their own score, no better one nearby, and the
  # ones the model uses.
  sel <- select_bandwidth(x, y, kernel = "gaussian")
  expect_named(sel$bandwidth, c("a", "b"))
  expect_equal(sel$cv, loo("gaussian", sel$bandwidth), tolerance = 1e-12)
  # The score was evaluated at least at the start's simplex, 2 + 1 vertices.
  expect_true(is.numeric(sel$evaluations) && sel$evaluations >= 3)
  for (k in 1:2) for (factor in c(0.9, 1.1)) {
    h <- sel$bandwidth
    h[[k]] <- h[[k]] * factor
    expect_gte(summary(kernel_regression(x, y, bandwidth = h))$cv, sel$cv)
  }
  fit <- kernel_regression(x, y)
  expect_identical(fit$bandwidth, sel$bandwidth)
  expect_identical(summary(fit)$cv, sel$cv)
  # One coordinate: the minimum optimize() finds over log h of the separate fits.
  x1 <- x[, 2]
  brute <- function(log_h) {
    mean((y - vapply(seq_len(n), function(i) {
      predict(kernel_regression(x1[-i], y[-i], bandwidth = exp(log_h)), x1[i])
    }, 0))^2)
  }
  best <- stats::optimize(brute, log(c(0.01, 1)), tol = 1e-7)
  sel1 <- select_bandwidth(x1, y)
  expect_equal(log(unname(sel1$bandwidth)), best$minimum, tolerance = 1e-3)
  expect_equal(sel1$cv, best$objective, tolerance = 1e-8)
})

test_that("the formula interface fits, predicts and keeps R's row handling", {
  h <- 0.45
  fit <- kernel_regression(mpg ~ wt, data = mtcars, kernel = "gaussian", bandwidth = h)
  expect_equal(unname(fitted(fit)), direct_fit(mtcars$wt, mtcars$mpg, mtcars$wt, "gaussian", h),
               tolerance = 1e-12)
  expect_identical(names(fitted(fit)), row.names(mtcars))
  expect_equal(residuals(fit), mtcars$mpg - fitted(fit))
  expect_identical(predict(fit), fitted(fit))
  expect_equal(predict(fit, newdata = mtcars[1:3, ]), fitted(fit)[1:3])
  expect_identical(fit$bandwidth, c(wt = h))
  expect_identical(fitted(kernel_regression(formula = mpg ~ wt, data = mtcars, bandwidth = h)),
                   fitted(fit))
  two <- kernel_regression(mpg ~ wt + qsec, data = mtcars, kernel = "biweight",
                           bandwidth = c(1, 3))
  expect_equal(unname(fitted(two)),
               unname(fitted(kernel_regression(cbind(mtcars$wt, mtcars$qsec), mtcars$mpg,
                                               kernel = "biweight", bandwidth = c(1, 3)))),
               tolerance = 0)
  # A data frame of predictors: newdata by column names.
  frame_fit <- kernel_regression(mtcars[c("wt", "hp")], mtcars$mpg, bandwidth = c(0.5, 30))
  expect_equal(predict(frame_fit, mtcars[1:3, c("hp", "disp", "wt")]), fitted(frame_fit)[1:3])
  expect_identical(names(frame_fit$bandwidth), c("wt", "hp"))
  # Missing values: left out by na.omit, padded back by na.exclude.
  cars <- mtcars
  cars$wt[c(2, 7)] <- NA
  omit <- kernel_regression(mpg ~ wt, data = cars, bandwidth = h)
  expect_length(fitted(omit), 30)
  exclude <- kernel_regression(mpg ~ wt, data = cars, bandwidth = h, na.action = stats::na.exclude)
  expect_length(residuals(exclude), 32)
  expect_true(all(is.na(fitted(exclude)[c(2, 7)])))
  expect_equal(fitted(exclude)[-c(2, 7)], fitted(omit))
  xy <- kernel_regression(cars$wt, cars$mpg, bandwidth = h, na.action = stats::na.exclude)
  expect_equal(unname(fitted(xy)), unname(fitted(exclude)))
  expect_error(kernel_regression(mpg ~ wt, data = cars, bandwidth = h, na.action = stats::na.fail))
})

test_that("R's matrices reach the routines uncopied", {
  skip_if_not(capabilities("profmem"))
  x <- matrix(runif(2000), ncol = 2)
  y <- runif(1000)
  points <- matrix(runif(20), ncol = 2)
  copies <- capture.output({
    tracemem(x)
    tracemem(y)
    tracemem(points)
    fit <- kernel_regression(x, y, bandwidth = c(0.2, 0.3))
    predict(fit, points)
    select_bandwidth(x, y)
    summary(fit)
    untracemem(x)
    untracemem(y)
    untracemem(points)
  })
  expect_identical(copies, character(0))
})

test_that("points out of reach and missing coordinates predict NA, quietly", {
  fit <- kernel_regression(mpg ~ wt, data = mtcars, kernel = "box", bandwidth = 0.25)
  out <- capture.output(p <- predict(fit, data.frame(wt = c(3, NA, 100, 3.2))))
  expect_identical(out, character(0))
  expect_identical(is.na(p), c(`1` = FALSE, `2` = TRUE, `3` = TRUE, `4` = FALSE))
  expect_false(any(is.nan(p)))
  expect_equal(p[[1]], mean(mtcars$mpg[abs(mtcars$wt - 3) <= 0.25]), tolerance = 1e-12)
  expect_length(predict(fit, data.frame(wt = numeric(0))), 0)
  gaussian <- kernel_regression(mpg ~ wt, data = mtcars, bandwidth = 0.3)
  expect_true(is.na(predict(gaussian, data.frame(wt = NA))))
})

test_that("the methods print, summarise and plot", {
  fit <- kernel_regression(mpg ~ wt + hp, mtcars)
  expect_output(print(fit), "Bandwidths \\(least-squares cross-validation\\): wt = [0-9.]+, hp =")
  expect_output(print(fit), "CV score")
  s <- summary(fit)
  expect_identical(c(s$n, s$d), c(32L, 2L))
  expect_identical(s$bandwidth, fit$bandwidth)
  expect_output(print(s), "Leave-one-out CV score: [0-9.]+")
  expect_output(print(s), "Observations \\(n\\): 32   Predictors \\(d\\): 2")
  expect_output(print(kernel_regression(mpg ~ wt, mtcars, bandwidth = 0.3)), "wt = 0.3")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(kernel_regression(mpg ~ wt, mtcars, kernel = "box", bandwidth = 0.1)))
  expect_silent(plot(fit))
  expect_silent(plot(kernel_regression(mtcars$wt, mtcars$mpg, bandwidth = 0.3)))
})

test_that("bad arguments are tarpo_error conditions naming the argument", {
  cars <- data.frame(y = c(1, 2, 4, 3), x = c(1, 2, 3, 4), flat = 1, g = letters[1:4])
  cases <- list(
    list(quote(kernel_regression(mpg ~ wt, mtcars, bandwidth = -1)), "bandwidth"),
    list(quote(kernel_regression(mpg ~ wt, mtcars, bandwidth = 0)), "bandwidth"),
    list(quote(kernel_regression(mpg ~ wt, mtcars, bandwidth = NA)), "bandwidth"),
    list(quote(kernel_regression(mpg ~ wt, mtcars, bandwidth = Inf)), "bandwidth"),
    list(quote(kernel_regression(mpg ~ wt, mtcars, bandwidth = c(1, 2))), "bandwidth"),
    list(quote(kernel_regression(mpg ~ wt, mtcars, bandwidth = "silverman")), "bandwidth"),
    list(quote(kernel_regression(mpg ~ wt, mtcars, kernel = "tent")), "kernel"),
    list(quote(kernel_regression(mpg ~ wt, mtcars, kernel = 8)), "kernel"),
    list(quote(kernel_regression(mpg ~ wt, mtcars, threads = -1)), "threads"),
    list(quote(kernel_regression(y ~ g, cars, bandwidth = 1)), "data"),
    list(quote(kernel_regression(y ~ x + flat, cars)), "data"),
    list(quote(kernel_regression(y ~ x, cars[1, ])), "data"),
    list(quote(kernel_regression(~ x, cars, bandwidth = 1)), "formula"),
    list(quote(kernel_regression(y ~ 1, cars, bandwidth = 1)), "formula"),
    list(quote(kernel_regression(cars$x, 1:3, bandwidth = 1)), "y"),
    list(quote(kernel_regression(cars[c("x", "g")], cars$y, bandwidth = 1)), "x"),
    list(quote(kernel_regression(1:3, 1:3, bandwidth = -1)), "bandwidth"),
    list(quote(predict(kernel_regression(mpg ~ wt, mtcars, bandwidth = 1),
                       data.frame(wt = "a"))), "newdata"),
    list(quote(predict(kernel_regression(cbind(1:4, 4:1), 1:4, bandwidth = 1),
                       matrix(1, 2, 3))), "newdata"),
    list(quote(select_bandwidth(c(1, NA, 3), 1:3)), "x"),
    list(quote(select_bandwidth(1:3, 1:4)), "y"),
    list(quote(select_bandwidth(1:3, 1:3, kernel = "tent")), "kernel"))
  for (case in cases) {
    e <- tryCatch(eval(case[[1]]), error = identity)
    what <- deparse(case[[1]])
    check(inherits(e, "tarpo_error"), paste("a tarpo_error from", what))
    check(identical(e$argument, case[[2]]) && grepl(sprintf("'%s'", case[[2]]), conditionMessage(e),
                                                    fixed = TRUE),
          paste(case[[2]], "named by", what))
  }
})
