# The formula interface of kernel regression, against a direct loop.

test_that("the fitted model equals the direct weighted average", {
  h <- 0.2
  fit <- kernel_regression(mpg ~ wt, data = mtcars, kernel = "gaussian", bandwidth = h)
  # Gaussian weights of the squared distance over h.
  direct <- vapply(mtcars$wt, function(at) {
    weights <- exp(-0.5 * (mtcars$wt - at)^2 / h)
    sum(weights * mtcars$mpg) / sum(weights)
  }, 0)
  expect_equal(unname(fitted(fit)), direct, tolerance = 1e-12)
  expect_identical(names(fitted(fit)), row.names(mtcars))
  expect_equal(residuals(fit), mtcars$mpg - fitted(fit), ignore_attr = TRUE)
  expect_equal(predict(fit, data.frame(wt = mtcars$wt[1:3])), fitted(fit)[1:3],
               ignore_attr = TRUE)
  expect_identical(predict(fit), fitted(fit))
  # Two predictors equal the matrix form.
  two <- kernel_regression(mpg ~ wt + qsec, data = mtcars, kernel = "epanechnikov", bandwidth = 4)
  expect_equal(unname(fitted(two)),
               kernel_regression(cbind(mtcars$wt, mtcars$qsec), mtcars$mpg,
                                 kernel = "epanechnikov", bandwidth = 4), tolerance = 0)
})

test_that("points out of reach and missing coordinates give NA, quietly", {
  fit <- kernel_regression(mpg ~ wt, data = mtcars, kernel = "box", bandwidth = 0.5)
  out <- capture.output(p <- predict(fit, data.frame(wt = c(3, NA, 100, 3.2))))
  expect_identical(out, character(0))
  expect_true(is.na(p[[2]]) && is.na(p[[3]]))
  expect_equal(p[[1]], mean(mtcars$mpg[abs(mtcars$wt - 3) < 0.5]), tolerance = 1e-12)
  expect_false(is.na(p[[4]]))
})

test_that("the methods print, summarise and plot", {
  fit <- kernel_regression(mpg ~ wt, mtcars, bandwidth = 0.3)
  expect_output(print(fit), "Bandwidth: 0.3")
  expect_output(print(summary(fit)), "R-squared")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(fit))
  expect_silent(plot(kernel_regression(mpg ~ wt + hp, mtcars, bandwidth = 900)))
})

test_that("bad model arguments are refused by name", {
  for (bandwidth in list(-1, 0, NA, Inf, c(1, 2))) {
    e <- tryCatch(kernel_regression(mpg ~ wt, mtcars, bandwidth = bandwidth), error = identity)
    expect_s3_class(e, "tarpo_error")
    expect_identical(e$argument, "bandwidth")
  }
  expect_error(kernel_regression(mpg ~ wt, mtcars, kernel = "tent", bandwidth = 1), "'kernel'",
               class = "tarpo_error")
  expect_error(kernel_regression(Sepal.Length ~ Species, iris, bandwidth = 1), "'data'",
               class = "tarpo_error")
  expect_error(kernel_regression(1:3, 1:3, bandwidth = -1), "'bandwidth' must be a positive",
               class = "tarpo_error")
})
