# Rank correlations of raw data, pseudo-observations: the definitions and the
# shapes of base R's cor(x, y, method = "kendall" / "spearman").

# enum tarpo_rank_method
rank_methods <- c(kendall = 0L, kendall_a = 1L, spearman = 2L)

use_choices <- c("everything", "all.obs", "complete.obs", "na.or.complete",
                 "pairwise.complete.obs")

# A numeric matrix of the columns of x (a vector is one column), keeping
# column names; a data frame with a non-numeric column is refused by name.
data_columns <- function(x, name) {
  if (is.data.frame(x)) return(numeric_frame(x, name))
  if (!is_plain_numeric(x)) stop_argument(name, "must be a numeric vector, matrix or data frame")
  if (is.null(dim(x))) return(matrix(as.double(x), ncol = 1L))
  if (length(dim(x)) != 2L) stop_argument(name, "must be a vector or a two-dimensional matrix")
  storage.mode(x) <- "double"
  x
}

correlation_pair <- function(code, x, y, threads, call) {
  api_value(.Call(C_tarpo_r_correlation, code, x, y, threads), call)
}

# Whether each column of `data` holds one value repeated over two or more rows.
constant_columns <- function(data) {
  if (nrow(data) < 2L) return(logical(ncol(data)))
  vapply(seq_len(ncol(data)), function(j) {
    column <- data[, j]
    !anyNA(column) && all(column == column[[1L]])
  }, NA)
}

# cor()'s warning: it is given when a constant column meets a column without
# missing values in one coefficient (off the diagonal of a matrix form).
warn_constant <- function() warning("the standard deviation is zero", call. = FALSE)

# The coefficients of every pair of columns of `data` (rows `left` against
# columns `right`), each over the rows where both are present; the diagonal
# too, as cor() computes it: NA where a column is constant or has fewer than
# two values.
pairwise_matrix <- function(code, data, left, right, threads, call) {
  result <- matrix(NA_real_, length(left), length(right))
  present <- !is.na(data)
  constant <- FALSE
  for (a in seq_along(left)) {
    for (b in seq_along(right)) {
      i <- left[[a]]
      j <- right[[b]]
      if (identical(left, right) && b > a) next
      rows <- present[, i] & present[, j]
      pair <- data[rows, c(i, j), drop = FALSE]
      constant <- constant || any(constant_columns(pair))
      result[a, b] <- correlation_pair(code, pair[, 1L], pair[, 2L], threads, call)
      if (identical(left, right)) result[b, a] <- result[a, b]
    }
  }
  if (constant) warn_constant()
  result[is.nan(result)] <- NA_real_
  result
}

rank_correlation <- function(method, x, y, use, threads, call) {
  code <- rank_methods[[method]]
  use <- if (is.character(use) && length(use) == 1L) pmatch(use, use_choices) else NA
  if (is.na(use))
    stop_argument("use", paste0("must be one of \"", paste(use_choices, collapse = "\", \""), "\""))
  use <- use_choices[[use]]
  threads <- threads_argument(threads)
  if (is.null(y) && is.null(dim(x)) && !is.data.frame(x))
    stop_argument("y", "must be given when 'x' is a vector, not a matrix or data frame")
  scalar <- !is.null(y) && is.null(dim(x)) && is.null(dim(y)) && !is.data.frame(x) &&
    !is.data.frame(y)
  xs <- data_columns(x, "x")
  ys <- if (is.null(y)) NULL else data_columns(y, "y")
  if (!is.null(ys) && nrow(ys) != nrow(xs))
    stop_argument("y", sprintf("has %d observations; 'x' has %d", nrow(ys), nrow(xs)))
  data <- if (is.null(ys)) xs else cbind(xs, ys)
  missing <- anyNA(data)
  if (missing && use == "all.obs") stop_argument("x", "has missing observations (use = \"all.obs\")")
  if (missing && use %in% c("complete.obs", "na.or.complete")) {
    data <- data[stats::complete.cases(data), , drop = FALSE]
    if (nrow(data) == 0L && use == "complete.obs")
      stop(tarpo_error("no complete element pairs", call))
  }
  left <- seq_len(ncol(xs))
  right <- if (is.null(ys)) left else ncol(xs) + seq_len(ncol(ys))
  if (missing && use == "pairwise.complete.obs") {
    result <- pairwise_matrix(code, data, left, right, threads, call)
  } else {
    # The library gives NaN for a pair with a NaN, with a constant column or
    # with fewer than two rows; cor() gives NA, warns only for a constant
    # column met by a column without missing values, and keeps 1 on the
    # diagonal of x's matrix whenever there are two rows (but for a constant
    # column under "pairwise.complete.obs", which pairs it with itself).
    result <- if (scalar) {
      correlation_pair(code, data[, 1L], data[, 2L], threads, call)
    } else {
      full <- api_value(.Call(C_tarpo_r_correlation_matrix, code, data, nrow(data), ncol(data),
                             threads), call)
      full[left, right, drop = FALSE]
    }
    constant <- constant_columns(data)
    complete <- !vapply(seq_len(ncol(data)), function(j) anyNA(data[, j]), NA)
    meets <- function(a, b) any(constant[a]) && (sum(complete[b]) - identical(a, b) > 0L)
    square <- is.null(ys) && !scalar
    pairwise <- use == "pairwise.complete.obs"
    if (meets(left, right) || meets(right, left) || (square && pairwise && any(constant)))
      warn_constant()
    result[is.nan(result)] <- NA_real_
    if (square && method != "kendall_a" && nrow(data) >= 2L)
      diag(result) <- ifelse(pairwise & constant, NA_real_, 1)
  }
  if (scalar) return(result[[1L]])
  if (is.null(ys)) {
    dimnames(result) <- if (is.null(colnames(xs))) NULL else list(colnames(xs), colnames(xs))
  } else {
    dimnames(result) <- if (is.null(colnames(xs)) && is.null(colnames(ys))) NULL
                        else list(colnames(xs), colnames(ys))
  }
  result
}

# Kendall's tau-b (or tau-a) of x and y, or of the columns of x.
kendall_tau <- function(x, y = NULL, use = "everything", type = c("b", "a"),
                        threads = getOption("tarpo.threads", 0L)) {
  type <- match.arg(type)
  rank_correlation(if (type == "b") "kendall" else "kendall_a", x, y, use, threads, sys.call())
}

# Spearman's rho of x and y, or of the columns of x.
spearman_rho <- function(x, y = NULL, use = "everything", threads = getOption("tarpo.threads", 0L)) {
  rank_correlation("spearman", x, y, use, threads, sys.call())
}

# Pseudo-observations: average ranks over n + 1 per column, NA kept (and not
# counted in n).
pobs <- function(x) {
  frame <- is.data.frame(x)
  values <- data_columns(x, "x")
  ranks <- apply(values, 2L, function(column) {
    rank(column, na.last = "keep", ties.method = "average") / (sum(!is.na(column)) + 1)
  })
  ranks <- matrix(ranks, nrow = nrow(values), dimnames = dimnames(values))
  if (frame) return(as.data.frame(ranks))
  if (is.null(dim(x))) return(stats::setNames(as.vector(ranks), names(x)))
  ranks
}

# enum tarpo_copula_extension
copula_methods <- c(step = 0L, bilinear = 1L)

# The sample of a bivariate routine: x and y, or the two columns of x.
sample_pair <- function(x, y) {
  if (is.null(y)) {
    columns <- data_columns(x, "x")
    if (ncol(columns) != 2L)
      stop_argument("x", "must have two columns when 'y' is not given")
    return(list(x = columns[, 1L], y = columns[, 2L], names = rownames(columns)))
  }
  pair <- list(x = double_vector(x, "x"), y = double_vector(y, "y"), names = names(x))
  same_length(pair$y, pair$x, "y", "x")
  pair
}

# The empirical copula of the sample (x, y) at the points (u, v), or at the
# sample itself: C_n(U_k, V_k) for each pair, the values whose distribution
# estimates Kendall's distribution function.
empirical_copula <- function(x, y = NULL, u = NULL, v = NULL, method = c("step", "bilinear"),
                             na.rm = FALSE, threads = getOption("tarpo.threads", 0L)) {
  method <- match.arg(method)
  call <- sys.call()
  threads <- threads_argument(threads)
  if (!is.logical(na.rm) || length(na.rm) != 1L || is.na(na.rm))
    stop_argument("na.rm", "must be TRUE or FALSE")
  pair <- sample_pair(x, y)
  present <- !is.na(pair$x) & !is.na(pair$y)
  if (na.rm && !all(present)) {
    pair$x <- pair$x[present]
    pair$y <- pair$y[present]
  }
  if (is.null(u) && is.null(v)) {
    w <- api_value(.Call(C_tarpo_r_empirical_copula_at_sample, pair$x, pair$y, threads), call)
    if (na.rm && !all(present)) {
      full <- rep(NA_real_, length(present))
      full[present] <- w
      w <- full
    }
    w[is.nan(w)] <- NA_real_
    return(stats::setNames(w, pair$names))
  }
  if (is.null(v)) stop_argument("v", "must be given with 'u'")
  if (is.null(u)) stop_argument("u", "must be given with 'v'")
  points <- recycled(list(u = double_vector(u, "u"), v = double_vector(v, "v")))
  c <- api_value(.Call(C_tarpo_r_empirical_copula, pair$x, pair$y, points$u, points$v,
                       copula_methods[[method]], threads), call)
  # A NaN query gives NaN; a missing query or a missing sample value, NA.
  c[is.na(points$u) & !is.nan(points$u) | is.na(points$v) & !is.nan(points$v)] <- NA_real_
  if (!all(present) && !na.rm) c[] <- NA_real_
  shape <- if (length(u) == length(c)) u else v
  if (!is.null(dim(shape))) {
    dim(c) <- dim(shape)
    dimnames(c) <- dimnames(shape)
  } else {
    names(c) <- names(shape)
  }
  c
}
