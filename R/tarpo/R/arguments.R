# Argument checks shared by the wrappers.  Each converts its argument to the
# storage mode of the library once, or stops with an error of class
# "tarpo_error" naming it.

stop_argument <- function(name, what) {
  stop(tarpo_error(sprintf("'%s' %s", name, what), call = user_call(), argument = name))
}

# The call of the package's function that the user made: the outermost frame
# running a function of this namespace.
user_call <- function() {
  namespace <- environment(user_call)
  for (i in seq_len(sys.nframe())) {
    if (identical(environment(sys.function(i)), namespace)) return(sys.call(i))
  }
  NULL
}

is_plain_numeric <- function(x) {
  (is.numeric(x) || is.logical(x)) && !is.object(x)
}

# A data frame's columns as a numeric matrix, refusing non-numeric columns by name.
numeric_frame <- function(x, name) {
  numeric <- vapply(x, function(column) is.numeric(column) || is.logical(column), NA)
  if (!all(numeric))
    stop_argument(name, sprintf("has non-numeric column(s): %s",
                                paste(names(x)[!numeric], collapse = ", ")))
  matrix(as.double(unlist(x, use.names = FALSE)), nrow = nrow(x), ncol = length(x),
         dimnames = list(row.names(x), names(x)))
}

# Doubles, NA and NaN included (the routines define what they do with them).
double_vector <- function(x, name) {
  if (is.data.frame(x)) x <- numeric_frame(x, name)
  if (!is_plain_numeric(x)) stop_argument(name, "must be a numeric vector")
  as.double(x)
}

double_scalar <- function(x, name) {
  if (!is_plain_numeric(x) || length(x) != 1L) stop_argument(name, "must be a single number")
  as.double(x)
}

# A single finite number at least `lower` (and at most `upper`).
bounded_scalar <- function(x, name, lower, upper = Inf) {
  x <- double_scalar(x, name)
  if (!is.finite(x) || x < lower || x > upper)
    stop_argument(name, if (is.finite(upper)) sprintf("must be a finite number in [%g, %g]", lower, upper)
                        else sprintf("must be a finite number of at least %g", lower))
  x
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
  if (is.data.frame(x)) x <- numeric_frame(x, name)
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
    stop_argument(x_name, sprintf("(length %d) and '%s' (length %d) must have the same length",
                                  length(x), y_name, length(y)))
}

check_no_na <- function(x, name) {
  if (anyNA(x)) stop_argument(name, "must not contain NA or NaN")
}
