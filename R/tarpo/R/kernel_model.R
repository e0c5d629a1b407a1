# Kernel regression as an R modelling function: kernel_regression(formula,
# data) or kernel_regression(x, y) returns a "tarpo_kernel_regression" object
# with the methods R users expect of a fitted model.  The estimates are the
# library's length-scale Nadaraya-Watson routines, called on R's own matrices
# (column after column, the layout they are told); kreg (kernel.R) keeps the
# host routine's conventions.

kernel_regression <- function(x, ...) {
  # kernel_regression(formula = y ~ x, data = d), as lm() is often called.
  if (missing(x)) return(kernel_regression.formula(...))
  UseMethod("kernel_regression")
}

kernel_regression.formula <- function(formula, data = NULL, kernel = "gaussian",
                                      bandwidth = "cv_ls",
                                      threads = getOption("tarpo.threads", 0L),
                                      na.action = stats::na.omit, ...) {
  call <- model_call(match.call())
  frame <- stats::model.frame(formula, data = data, na.action = na.action)
  terms <- attr(frame, "terms")
  response <- stats::model.response(frame)
  if (is.null(response))
    stop_argument("formula", "must have a response, such as y ~ x")
  if (!is_plain_numeric(response) || !is.null(dim(response)))
    stop_argument("data", "must give a numeric response")
  if (ncol(frame) < 2L) stop_argument("formula", "must name at least one predictor")
  design <- numeric_frame(frame[-1L], "data")
  fit_kernel_model(design, as.double(response), kernel, bandwidth, threads, "data",
                   list(call = call, terms = terms, na.action = attr(frame, "na.action"),
                        response_name = deparse(terms[[2L]])),
                   row.names(frame))
}

kernel_regression.default <- function(x, y, kernel = "gaussian", bandwidth = "cv_ls",
                                      threads = getOption("tarpo.threads", 0L),
                                      na.action = stats::na.omit, ...) {
  call <- match.call()
  call[[1L]] <- as.name("kernel_regression")
  design <- point_matrix(x, "x")
  y <- double_vector(y, "y")
  if (length(y) != nrow(design))
    stop_argument("y", sprintf("has length %d; 'x' has %d rows", length(y), nrow(design)))
  # na.action on a frame of both, so that na.omit, na.exclude and na.fail
  # behave as in the formula method; without missing values the matrix is
  # used as it is, uncopied.
  omitted <- NULL
  if (anyNA(design) || anyNA(y)) {
    kept <- na.action(data.frame(design, .y = y, check.names = FALSE))
    omitted <- attr(kept, "na.action")
    if (!is.null(omitted)) {
      design <- design[-omitted, , drop = FALSE]
      y <- y[-omitted]
    }
  }
  fit_kernel_model(design, y, kernel, bandwidth, threads, "x",
                   list(call = call, terms = NULL, na.action = omitted, response_name = "y"),
                   rownames(design))
}

# A name for every predictor: the column names, else "x" for a single one and
# x1, x2, ... for more.
predictor_names <- function(design, name) {
  if (!is.null(colnames(design))) return(colnames(design))
  if (ncol(design) == 1L) name else paste0(name, seq_len(ncol(design)))
}

# `source` names the argument that holds the observations, for messages.
fit_kernel_model <- function(design, y, kernel, bandwidth, threads, source, model, row_names) {
  code <- kernel_code(kernel)
  threads <- threads_argument(threads)
  if (ncol(design) < 1L) stop_argument(source, "must hold at least one predictor")
  if (nrow(design) < 1L) stop_argument(source, "has no complete observations")
  selected <- is.character(bandwidth)
  if (selected) {
    if (!identical(bandwidth, "cv_ls"))
      stop_argument("bandwidth", "must be \"cv_ls\" or positive numbers")
    selection <- choose_bandwidths(code, design, y, threads, source, sys.call(-1L))
    bandwidths <- selection$bandwidth
    score <- selection$cv
  } else {
    bandwidths <- bandwidth_vector(bandwidth, ncol(design))
    score <- NULL
  }
  predictors <- predictor_names(design, source)
  names(bandwidths) <- predictors
  object <- structure(class = "tarpo_kernel_regression", c(model, list(
    kernel = kernel_name(code), kernel_code = code, bandwidth = bandwidths, predictors = predictors,
    bandwidth_method = if (selected) "cv_ls" else "fixed", cv = score, x = design, y = y)))
  object$fitted.values <- estimates_at(object, design, threads, sys.call(-1L))
  object$residuals <- object$y - object$fitted.values
  names(object$fitted.values) <- names(object$residuals) <- row_names
  object
}

kernel_name <- function(code) names(kernel_codes)[kernel_codes == code]

# Positive finite bandwidths, one per coordinate or one for all.
bandwidth_vector <- function(bandwidth, d) {
  if (!is_plain_numeric(bandwidth) || !(length(bandwidth) %in% c(1L, d)) ||
      anyNA(bandwidth) || !all(is.finite(bandwidth) & bandwidth > 0))
    stop_argument("bandwidth", sprintf(
      "must be \"cv_ls\" or positive finite numbers: one, or one per predictor (%d)", d))
  rep_len(as.double(bandwidth), d)
}

# The bandwidths minimising the leave-one-out score, with that score.  The
# library's rules on the data are checked here, so that the error names the
# user's argument.
choose_bandwidths <- function(code, design, y, threads, source, call) {
  if (nrow(design) < 2L)
    stop_argument(source, "needs at least 2 observations to choose bandwidths by cross-validation")
  spread <- vapply(seq_len(ncol(design)), function(k) {
    r <- range(design[, k])
    all(is.finite(r)) && r[[2L]] > r[[1L]]
  }, NA)
  if (!all(spread))
    stop_argument(source, sprintf(
      "has a predictor without a finite, nonzero spread (%s); give 'bandwidth' as numbers",
      paste(predictor_names(design, source)[!spread], collapse = ", ")))
  value <- api_value(.Call(C_tarpo_r_kernel_regression_bandwidths, code, design, y,
                           nrow(design), ncol(design), threads), call)
  list(bandwidth = stats::setNames(value[[1L]], predictor_names(design, source)), cv = value[[2L]],
       evaluations = value[[3L]])
}

# The estimates of a fitted model at the rows of `points` (a double matrix with
# the model's coordinates): NA where no design point is within the kernel's
# reach or a coordinate is missing.
estimates_at <- function(object, points, threads, call) {
  values <- api_value(.Call(C_tarpo_r_kernel_regression, object$kernel_code, object$x, object$y,
                            nrow(object$x), ncol(object$x), points, nrow(points),
                            object$bandwidth, threads), call)
  values[is.nan(values)] <- NA_real_
  values
}

select_bandwidth <- function(x, y, kernel = "gaussian", threads = getOption("tarpo.threads", 0L)) {
  design <- point_matrix(x, "x")
  y <- double_vector(y, "y")
  if (length(y) != nrow(design))
    stop_argument("y", sprintf("has length %d; 'x' has %d rows", length(y), nrow(design)))
  check_no_na(design, "x")
  check_no_na(y, "y")
  code <- kernel_code(kernel)
  threads <- threads_argument(threads)
  if (ncol(design) < 1L) stop_argument("x", "must hold at least one predictor")
  choose_bandwidths(code, design, y, threads, "x", sys.call())
}

# The leave-one-out score of the model's bandwidths: kept from the selection,
# else computed (NA for a single observation).
cv_score <- function(object, threads) {
  if (!is.null(object$cv)) return(object$cv)
  if (length(object$y) < 2L) return(NA_real_)
  api_value(.Call(C_tarpo_r_kernel_regression_cv, object$kernel_code, object$x, object$y,
                  nrow(object$x), ncol(object$x), object$bandwidth, threads), sys.call(-1L))
}

predict.tarpo_kernel_regression <- function(object, newdata,
                                            threads = getOption("tarpo.threads", 0L), ...) {
  if (missing(newdata) || is.null(newdata))
    return(stats::napredict(object$na.action, object$fitted.values))
  threads <- threads_argument(threads)
  d <- ncol(object$x)
  if (!is.null(object$terms)) {
    terms <- stats::delete.response(object$terms)
    frame <- stats::model.frame(terms, newdata, na.action = stats::na.pass)
    points <- numeric_frame(frame, "newdata")
    row_names <- row.names(frame)
  } else {
    if (is.data.frame(newdata) && all(object$predictors %in% names(newdata)))
      newdata <- newdata[object$predictors]
    points <- point_matrix(newdata, "newdata")
    if (is.null(dim(newdata)) && d > 1L && length(newdata) == d) points <- t(points)
    if (ncol(points) != d)
      stop_argument("newdata", sprintf("has %d coordinates; the model has %d", ncol(points), d))
    row_names <- rownames(points)
  }
  stats::setNames(estimates_at(object, points, threads, sys.call()), row_names)
}

format_bandwidths <- function(bandwidth, digits) {
  paste(names(bandwidth), vapply(bandwidth, format, "", digits = digits), sep = " = ",
        collapse = ", ")
}

print.tarpo_kernel_regression <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("\nNadaraya-Watson kernel regression\n\nCall:\n",
      paste(deparse(x$call), sep = "\n", collapse = "\n"), "\n\n", sep = "")
  cat("Kernel: ", x$kernel, "   Observations: ", length(x$y), "   Predictors: ", ncol(x$x),
      "\n", sep = "")
  cat("Bandwidths", if (x$bandwidth_method == "cv_ls") " (least-squares cross-validation)",
      ": ", format_bandwidths(x$bandwidth, digits), "\n", sep = "")
  if (!is.null(x$cv)) cat("CV score:", format(x$cv, digits = digits), "\n")
  unreached <- sum(is.na(x$fitted.values))
  if (unreached > 0L) cat(unreached, "observation(s) out of the kernel's reach\n")
  cat("\n")
  invisible(x)
}

summary.tarpo_kernel_regression <- function(object, threads = getOption("tarpo.threads", 0L),
                                            ...) {
  threads <- threads_argument(threads)
  residuals <- object$residuals
  used <- !is.na(residuals)
  y <- object$y[used]
  rss <- sum(residuals[used]^2)
  structure(class = "summary.tarpo_kernel_regression", list(
    call = object$call, kernel = object$kernel, bandwidth = object$bandwidth,
    bandwidth_method = object$bandwidth_method, cv = cv_score(object, threads),
    n = length(object$y), d = ncol(object$x), residuals = residuals,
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
  cat("\nKernel: ", x$kernel, "   Observations (n): ", x$n, "   Predictors (d): ", x$d, "\n",
      sep = "")
  cat("Bandwidths", if (x$bandwidth_method == "cv_ls") " (least-squares cross-validation)",
      ": ", format_bandwidths(x$bandwidth, digits), "\n", sep = "")
  cat("Leave-one-out CV score:", format(x$cv, digits = digits), "\n")
  cat("Residual root mean square:", format(x$sigma, digits = digits),
      "  R-squared:", format(x$r.squared, digits = digits), "\n\n")
  invisible(x)
}

# One predictor: the data and the fitted curve over its range; more: observed
# against fitted values.
plot.tarpo_kernel_regression <- function(x, n = 200L, ...) {
  if (ncol(x$x) == 1L) {
    name <- x$predictors[[1L]]
    graphics::plot(x$x[, 1L], x$y, xlab = name, ylab = x$response_name, ...)
    grid <- seq(min(x$x[, 1L]), max(x$x[, 1L]), length.out = n)
    graphics::lines(grid, estimates_at(x, matrix(grid), default_threads(), sys.call()))
  } else {
    graphics::plot(x$fitted.values, x$y, xlab = "fitted", ylab = x$response_name, ...)
    graphics::abline(0, 1, lty = 2)
  }
  invisible(x)
}

# The call as the user wrote it: through the generic.
model_call <- function(call) {
  call[[1L]] <- as.name("kernel_regression")
  call
}
