# Rank correlations against base R's cor() on real and tied data, in every
# shape cor() takes, with its NA rules.

frames <- list(mtcars = datasets::mtcars, swiss = datasets::swiss,
               LifeCycleSavings = datasets::LifeCycleSavings)

test_that("pairs and matrices equal cor() on tied real data", {
  for (name in names(frames)) {
    frame <- frames[[name]]
    for (method in c("kendall", "spearman")) {
      ours <- if (method == "kendall") kendall_tau(frame) else spearman_rho(frame)
      expect_equal(ours, cor(frame, method = method), tolerance = 1e-14,
                   label = paste(method, "matrix of", name))
      expect_identical(dimnames(ours), dimnames(cor(frame)))
      pair <- if (method == "kendall") kendall_tau(frame[[1]], frame[[2]])
              else spearman_rho(frame[[1]], frame[[2]])
      expect_equal(pair, ours[1, 2], tolerance = 0, label = paste(method, "pair of", name))
    }
  }
  # A pair where the handling of ties decides the sign.
  expect_equal(kendall_tau(mtcars$cyl, mtcars$carb),
               cor(mtcars$cyl, mtcars$carb, method = "kendall"), tolerance = 1e-14)
  # x and y both given: the cross block, as cor(x, y).
  expect_equal(spearman_rho(mtcars[1:3], mtcars[4:5]),
               cor(mtcars[1:3], mtcars[4:5], method = "spearman"), tolerance = 1e-14)
  expect_equal(kendall_tau(as.matrix(mtcars[1:3]), mtcars$hp),
               cor(as.matrix(mtcars[1:3]), mtcars$hp, method = "kendall"), tolerance = 1e-14)
})

test_that("kendall_tau agrees with a direct pair count, tau-a included", {
  set.seed(3)
  x <- round(rnorm(80))
  y <- round(x + rnorm(80))
  pairs <- combn(80, 2)
  s <- sign(x[pairs[1, ]] - x[pairs[2, ]]) * sign(y[pairs[1, ]] - y[pairs[2, ]])
  expect_equal(kendall_tau(x, y, type = "a"), sum(s) / ncol(pairs), tolerance = 1e-14)
  ties_x <- sum(x[pairs[1, ]] == x[pairs[2, ]])
  ties_y <- sum(y[pairs[1, ]] == y[pairs[2, ]])
  n0 <- ncol(pairs)
  expect_equal(kendall_tau(x, y), sum(s) / sqrt((n0 - ties_x) * (n0 - ties_y)), tolerance = 1e-14)
})

test_that("the use argument follows cor()", {
  m <- as.matrix(datasets::airquality[, 1:4])
  for (method in c("kendall", "spearman")) {
    f <- if (method == "kendall") kendall_tau else spearman_rho
    for (use in c("everything", "complete.obs", "pairwise.complete.obs", "na.or.complete")) {
      expect_equal(f(m, use = use), cor(m, use = use, method = method), tolerance = 1e-14,
                   label = paste(method, use))
    }
    expect_equal(f(m[, 1], m[, 3], use = "complete.obs"),
                 cor(m[, 1], m[, 3], use = "complete.obs", method = method), tolerance = 1e-14)
  }
  expect_identical(kendall_tau(c(1, NA, 3), 1:3), NA_real_)
  expect_error(kendall_tau(c(1, NA, 3), 1:3, use = "all.obs"), class = "tarpo_error")
  expect_error(kendall_tau(c(NA, 1), c(1, NA), use = "complete.obs"), "no complete element pairs",
               class = "tarpo_error")
  expect_error(kendall_tau(1:3, 1:3, use = "some"), "'use' must be one of", class = "tarpo_error")
})

# The value and the warnings of an expression.
with_warnings <- function(expr) {
  warnings <- character(0)
  value <- withCallingHandlers(expr, warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = unique(warnings))
}

test_that("constant and missing columns follow cor(): NA, the diagonal, the warning", {
  m <- cbind(a = c(1, 2, 3, 4, 5, 6), k = 3, b = c(2, 1, 4, 3, 6, 5),
             n = c(1, NA, 3, 2, 5, 4), kn = c(2, 2, NA, 2, 2, 2), nan = c(1, NaN, 2, 3, 4, 6))
  cases <- list(
    list("a matrix with constant, missing and NaN columns", m, NULL),
    list("a constant column and a missing one", m[, c("k", "n")], NULL),
    list("one constant column", m[, "k", drop = FALSE], NULL),
    list("a constant column only", cbind(k = 3, j = 4:9)[, "k", drop = FALSE], NULL),
    list("one row", m[1, , drop = FALSE], NULL),
    list("a constant column after complete rows", cbind(a = c(1, 2, NA), k = c(3, 3, 4)), NULL),
    list("a data frame", data.frame(a = 1:3, k = 2), NULL),
    list("x against a constant y", m[, c("a", "b")], m[, c("k", "n")]),
    list("vectors, one constant", m[, "a"], m[, "k"]),
    list("vectors, a missing one and a constant one", m[, "n"], m[, "k"]),
    list("vectors, one row", 1, 2))
  for (case in cases) {
    for (method in c("kendall", "spearman")) {
      f <- if (method == "kendall") kendall_tau else spearman_rho
      uses <- c("everything", "all.obs", "complete.obs", "na.or.complete", "pairwise.complete.obs")
      for (use in uses) {
        label <- paste(case[[1]], method, use)
        expected <- with_warnings(tryCatch(cor(case[[2]], case[[3]], method = method, use = use),
                                           error = function(e) e))
        if (inherits(expected$value, "error")) {
          # cor()'s pairwise code fails on a single column; ours gives its coefficient.
          if (use == "all.obs")
            expect_error(f(case[[2]], case[[3]], use = use), "missing observations",
                         class = "tarpo_error")
          next
        }
        ours <- with_warnings(f(case[[2]], case[[3]], use = use))
        # On one row cor() loses the dimnames; ours keeps them.
        if (nrow(as.matrix(case[[2]])) == 1L) dimnames(ours$value) <- dimnames(expected$value)
        expect_equal(ours$value, expected$value, tolerance = 1e-14, label = label)
        # Under "everything" with missing values, cor()'s own warning comes and
        # goes between identical calls (one in ten here): only the value is
        # compared there.
        if (use != "everything" || !(anyNA(case[[2]]) || anyNA(case[[3]])))
          expect_identical(ours$warnings, expected$warnings, label = label)
      }
    }
  }
  expect_error(kendall_tau(cbind(a = c(1, NA), k = c(NA, 3)), use = "complete.obs"),
               "no complete element pairs", class = "tarpo_error")
})

test_that("bad data is refused by argument name", {
  e <- tryCatch(kendall_tau(iris), error = identity)
  expect_s3_class(e, "tarpo_error")
  expect_identical(e$argument, "x")
  expect_match(conditionMessage(e), "Species")
  expect_error(spearman_rho(1:3, letters[1:3]), "'y' must be", class = "tarpo_error")
  expect_error(kendall_tau(1:3), "'y' must be given", class = "tarpo_error")
  expect_error(kendall_tau(mtcars, threads = -1), "'threads'", class = "tarpo_error")
})

test_that("results are identical for every thread count", {
  set.seed(5)
  m <- matrix(round(rnorm(4000 * 6), 1), ncol = 6)
  one <- kendall_tau(m, threads = 1)
  expect_identical(kendall_tau(m, threads = 2), one)
  expect_identical(kendall_tau(m, threads = 0), one)
  old <- options(tarpo.threads = 2)
  on.exit(options(old))
  expect_identical(spearman_rho(m), spearman_rho(m, threads = 1))
})

test_that("pobs gives average ranks over n + 1 and keeps the shape", {
  x <- c(a = 3, b = 1, c = 3, d = NA, e = 2)
  expect_identical(pobs(x), c(a = 3.5, b = 1, c = 3.5, d = NA, e = 2) / 5)
  m <- as.matrix(mtcars[1:3])
  expected <- apply(m, 2, rank) / (nrow(m) + 1)
  expect_equal(pobs(m), expected, tolerance = 0)
  expect_identical(dimnames(pobs(m)), dimnames(m))
  expect_s3_class(pobs(mtcars[1:3]), "data.frame")
})
