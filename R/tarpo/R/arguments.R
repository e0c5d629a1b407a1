# Argument checks shared by the wrappers.  Each converts its argument to the
# storage mode of the boundary once, or stops with a message naming it.

stop_argument <- function(name, what) {
  stop(sprintf("'%s' %s", name, what), call. = FALSE)
}

is_plain_numeric <- function(x) {
  (is.numeric(x) || is.logical(x)) && !is.object(x)
}

# Doubles, NA and NaN included (the routines define what they do with them).
double_vector <- function(x, name) {
  if (is.data.frame(x)) x <- as.matrix(x)
  if (!is_plain_numeric(x)) stop_argument(name, "must be a numeric vector")
  as.double(x)
}

double_scalar <- function(x, name) {
  if (!is_plain_numeric(x) || length(x) != 1L) stop_argument(name, "must be a single number")
  as.double(x)
}

whole_numbers <- function(x, name) {
  if (!is_plain_numeric(x)) stop_argument(name, "must be a vector of whole numbers")
  x <- as.double(x)
  if (anyNA(x)) stop_argument(name, "must not contain NA")
  if (any(x != round(x))) stop_argument(name, "must hold whole numbers")
  if (any(abs(x) > .Machine$integer.max)) stop_argument(name, "is outside the 32-bit integer range")
  x
}

integer_vector <- function(x, name) {
  if (is.integer(x) && !is.object(x)) {
    if (anyNA(x)) stop_argument(name, "must not contain NA")
    return(as.vector(x))
  }
  as.integer(whole_numbers(x, name))
}

integer_scalar <- function(x, name) {
  if (length(x) != 1L) stop_argument(name, "must be a single whole number")
  as.integer(whole_numbers(x, name))
}

# A vector of points as a matrix with one row per point: a plain vector is one
# coordinate, a matrix or data frame gives its rows.
point_matrix <- function(x, name) {
  if (is.data.frame(x)) x <- as.matrix(x)
  if (!is.numeric(x) && !is.logical(x)) stop_argument(name, "must be a numeric vector or matrix")
  if (is.null(dim(x))) return(matrix(as.double(x), ncol = 1L))
  if (length(dim(x)) != 2L) stop_argument(name, "must be a vector or a two-dimensional matrix")
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

# Arguments of a vectorised routine: each of length 1 or of the longest length.
recycled <- function(arguments) {
  sizes <- lengths(arguments)
  n <- if (any(sizes == 0L)) 0L else max(sizes)
  if (all(sizes == n)) return(arguments)
  wrong <- which(sizes != 1L & sizes != n)
  if (length(wrong) > 0L)
    stop_argument(names(arguments)[[wrong[[1L]]]],
                  sprintf("has length %d; expected 1 or %d", sizes[[wrong[[1L]]]], n))
  lapply(arguments, rep_len, length.out = n)
}

same_length <- function(x, y, x_name, y_name) {
  if (length(x) != length(y))
    stop(sprintf("'%s' (length %d) and '%s' (length %d) must have the same length",
                 x_name, length(x), y_name, length(y)), call. = FALSE)
}

check_no_na <- function(x, name) {
  if (anyNA(x)) stop_argument(name, "must not contain NA or NaN")
}
