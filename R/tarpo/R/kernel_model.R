# Kernel regression as an R modelling function: kernel_regression(formula,
# data) returns a "tarpo_kernel_regression" object with the methods R users
# expect of a fitted model.

kernel_regression.formula <- function(x, data = NULL, kernel = "gaussian", bandwidth,
                                      na.action = stats::na.omit, ...) {
  if (missing(bandwidth)) stop_argument("bandwidth", "is missing")
  if (!is_plain_numeric(bandwidth) || length(bandwidth) != 1L || !isTRUE(bandwidth > 0) ||
      !is.finite(bandwidth))
    stop_argument("bandwidth", "must be a positive number")
  code <- kernel_code(kernel)
  frame <- stats::model.frame(x, data = data, na.action = na.action)
  terms <- attr(frame, "terms")
  response <- stats::model.response(frame)
  if (is.null(response)) stop_argument("x", "must be a formula with a response, such as y ~ x")
  if (!is_plain_numeric(response) || !is.null(dim(response)))
    stop_argument("data", "must give a numeric response")
  if (ncol(frame) < 2L) stop_argument("x", "must name at least one predictor")
  design <- numeric_frame(frame[-1L], "data")
  object <- structure(class = "tarpo_kernel_regression", list(
    call = model_call(match.call()), terms = terms, kernel = names(kernel_codes)[kernel_codes == code],
    kernel_code = code, bandwidth = as.double(bandwidth), x = design,
    y = as.double(response), na.action = attr(frame, "na.action")))
  object$fitted.values <- kernel_estimates(object, design)
  object$residuals <- object$y - object$fitted.values
  names(object$fitted.values) <- names(object$residuals) <- row.names(frame)
  object
}

# The estimates of a fitted model at the rows of `points`: NA where a point
# has a missing coordinate or no design point within the kernel's reach.
kernel_estimates <- function(object, points) {
  out <- rep(NA_real_, nrow(points))
  rows <- which(stats::complete.cases(points))
  if (length(rows) == 0L) return(out)
  # The console line of the routine would only repeat the bandwidth.
  quiet <- .Call(C_tarpo_r_console_quiet, TRUE)
  on.exit(.Call(C_tarpo_r_console_quiet, quiet))
  estimate <- function(at) {
    tryCatch(nadaraya_watson(object$x, object$y, points[at, , drop = FALSE], object$kernel_code,
                             object$bandwidth, c("x", "y", "newdata"), NULL),
             tarpo_error = function(e) if (is.null(e$library_message)) stop(e) else NULL)
  }
  values <- estimate(rows)
  # The routine stops at the first point out of reach; find them one by one.
  if (is.null(values))
    values <- vapply(rows, function(at) { v <- estimate(at); if (is.null(v)) NA_real_ else v }, 0)
  out[rows] <- values
  out
}

predict.tarpo_kernel_regression <- function(object, newdata, ...) {
  if (missing(newdata) || is.null(newdata)) return(object$fitted.values)
  terms <- stats::delete.response(object$terms)
  frame <- stats::model.frame(terms, newdata, na.action = stats::na.pass)
  points <- numeric_frame(frame, "newdata")
  stats::setNames(kernel_estimates(object, points), row.names(frame))
}

print.tarpo_kernel_regression <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("\nNadaraya-Watson kernel regression\n\nCall:\n",
      paste(deparse(x$call), sep = "\n", collapse = "\n"), "\n\n", sep = "")
  cat("Kernel:", x$kernel, "  Bandwidth:", format(x$bandwidth, digits = digits),
      "  Observations:", length(x$y), "\n")
  unreached <- sum(is.na(x$fitted.values))
  if (unreached > 0L) cat(unreached, "observation(s) out of the kernel's reach\n")
  cat("\n")
  invisible(x)
}

summary.tarpo_kernel_regression <- function(object, ...) {
  residuals <- object$residuals
  used <- !is.na(residuals)
  y <- object$y[used]
  rss <- sum(residuals[used]^2)
  structure(class = "summary.tarpo_kernel_regression", list(
    call = object$call, kernel = object$kernel, bandwidth = object$bandwidth,
    n = length(object$y), residuals = residuals,
    sigma = sqrt(rss / max(sum(used), 1L)),
    r.squared = 1 - rss / sum((y - mean(y))^2)))
}

print.summary.tarpo_kernel_regression <- function(x, digits = max(3L, getOption("digits") - 3L),
                                                  ...) {
  cat("\nCall:\n", paste(deparse(x$call), sep = "\n", collapse = "\n"), "\n\n", sep = "")
  cat("Residuals:\n")
  quantiles <- stats::quantile(x$residuals, na.rm = TRUE)
  names(quantiles) <- c("Min", "1Q", "Median", "3Q", "Max")
  print(quantiles, digits = digits)
  cat("\nKernel:", x$kernel, "  Bandwidth:", format(x$bandwidth, digits = digits),
      "  Observations:", x$n, "\n")
  cat("Residual root mean square:", format(x$sigma, digits = digits),
      "  R-squared:", format(x$r.squared, digits = digits), "\n\n")
  invisible(x)
}

# One predictor: the data and the fitted curve over its range; more: observed
# against fitted values.
plot.tarpo_kernel_regression <- function(x, n = 200L, ...) {
  response <- deparse(x$terms[[2L]])
  if (ncol(x$x) == 1L) {
    name <- colnames(x$x)[[1L]]
    graphics::plot(x$x[, 1L], x$y, xlab = name, ylab = response, ...)
    grid <- data.frame(seq(min(x$x[, 1L]), max(x$x[, 1L]), length.out = n))
    names(grid) <- name
    graphics::lines(grid[[1L]], stats::predict(x, grid))
  } else {
    graphics::plot(x$fitted.values, x$y, xlab = "fitted", ylab = response, ...)
    graphics::abline(0, 1, lty = 2)
  }
  invisible(x)
}

# The call as the user wrote it: through the generic, with the formula first.
model_call <- function(call) {
  call[[1L]] <- as.name("kernel_regression")
  names(call)[names(call) == "x"] <- ""
  call
}
