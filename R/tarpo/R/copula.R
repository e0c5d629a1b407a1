# The empirical copula toolkit: step assignment, cumulative counts,
# interpolation, rank correlations and the two binning aids.

# empirfunc: for ascending `values` and ascending `sample`, the number of sample
# elements at or below each value.  Values at or above the sample's largest
# element, and all values after them, keep `unset`.
empirfunc <- function(values, sample, unset = NA_integer_) {
  values <- double_vector(values, "values")
  sample <- double_vector(sample, "sample")
  unset <- if (length(unset) == 1L && is.na(unset)) NA_integer_ else integer_scalar(unset, "unset")
  result <- call_host(C_empirfunc, values = values, sample = sample,
                      nValues = length(values), nSample = length(sample),
                      stepIndex = rep(unset, length(values)))
  result$stepIndex
}

# empircop: two-dimensional cumulative sums of a square table of counts, in
# 32-bit arithmetic that wraps on overflow.  The sums do not depend on the
# storage order, so R's column-major matrix goes in and comes out as it is.
empircop <- function(cells) {
  if (is.null(dim(cells)) || length(dim(cells)) != 2L || nrow(cells) != ncol(cells))
    stop_argument("cells", "must be a square matrix")
  n <- nrow(cells)
  counts <- integer_vector(cells, "cells")
  result <- call_host(C_empircop, nGrid = n, cellCounts = counts, cumCounts = integer(n * n))
  matrix(result$cumCounts, n, n, dimnames = dimnames(cells))
}

# interpcopR: bilinear interpolation of the empirical copula at the points
# (u[k], v[k]).  `x_sorted`, `y_sorted` and `y_index` (0-based positions in
# `y_sorted`) have one common length K.  Queries outside the grid are reported
# by the library on standard error and give NaN.
interpcop <- function(x_sorted, y_sorted, y_index, u, v) {
  x_sorted <- double_vector(x_sorted, "x_sorted")
  y_sorted <- double_vector(y_sorted, "y_sorted")
  y_index <- integer_vector(y_index, "y_index")
  u <- double_vector(u, "u")
  v <- double_vector(v, "v")
  same_length(y_sorted, x_sorted, "y_sorted", "x_sorted")
  same_length(y_index, x_sorted, "y_index", "x_sorted")
  same_length(v, u, "v", "u")
  result <- call_host(C_interpcopR, xSorted = x_sorted, ySorted = y_sorted, yIndex = y_index,
                      gridSize = length(x_sorted), uQuery = u, vQuery = v,
                      nQuery = length(u), copulaOut = rep(NA_real_, length(u)))
  result$copulaOut
}

# rho_EC: Spearman's rho of a sample given by ranks: ranks[i + 1] is the 0-based
# rank of the second variable for the pair whose first variable has rank i.
rho_ec <- function(ranks) {
  ranks <- integer_vector(ranks, "ranks")
  call_host(C_rho_EC, 0, 0, ranks = ranks, n = length(ranks), rho = NA_real_)$rho
}

# tau_EC: Kendall's tau of a sample given by ranks (any whole numbers; equal
# values count as discordant).
tau_ec <- function(ranks) {
  ranks <- integer_vector(ranks, "ranks")
  call_host(C_tau_EC, 0, 0, ranks = ranks, n = length(ranks), tau = NA_real_)$tau
}

# jointDensity: adds the points (x[i], y[i]) into an m x m histogram over the
# breaks (m + 1 of them per coordinate) shifted down by x_shift and y_shift.
# Row a + 1, column b + 1 counts the points of x bin a and y bin b; bins are
# open below and closed above, the last is unbounded above, and points at or
# below the first shifted break are not counted.  `counts`, when given, is the
# m x m histogram to add to.
joint_density <- function(x, y, x_breaks, y_breaks, x_shift = 0, y_shift = 0, counts = NULL) {
  x <- double_vector(x, "x")
  y <- double_vector(y, "y")
  x_breaks <- double_vector(x_breaks, "x_breaks")
  y_breaks <- double_vector(y_breaks, "y_breaks")
  x_shift <- double_scalar(x_shift, "x_shift")
  y_shift <- double_scalar(y_shift, "y_shift")
  same_length(x, y, "x", "y")
  same_length(y_breaks, x_breaks, "y_breaks", "x_breaks")
  if (length(x_breaks) == 0L) stop_argument("x_breaks", "must hold at least one break")
  m <- length(x_breaks) - 1L
  if (is.null(counts)) {
    counts <- double(m * m)
  } else {
    if (!identical(as.integer(dim(counts)), c(m, m)))
      stop_argument("counts", sprintf("must be a %d x %d matrix", m, m))
    counts <- double_vector(counts, "counts")
  }
  result <- call_host(C_jointDensity, xData = x, yData = y, nData = length(x),
                      xBreaks = x_breaks, yBreaks = y_breaks, nBins = m, 0,
                      histCounts = counts, xShift = x_shift, yShift = y_shift)
  matrix(result$histCounts, m, m)
}

# get2peaks: for the k-th run of consecutive points of ascending `bin_coord`
# with the same whole part, the largest and second largest heights.  Slots no
# point filled keep -9999 (first group) or -999 (later groups).  `gap` is TRUE
# when a group landed in a slot whose index differs from its bin.
get2peaks <- function(bin_coord, heights, n_groups = NULL) {
  bin_coord <- double_vector(bin_coord, "bin_coord")
  heights <- double_vector(heights, "heights")
  same_length(heights, bin_coord, "heights", "bin_coord")
  if (is.null(n_groups)) n_groups <- length(rle(floor(bin_coord))$lengths)
  n_groups <- integer_scalar(n_groups, "n_groups")
  if (n_groups < 0L) stop_argument("n_groups", "must not be negative")
  result <- call_host(C_get2peaks, binCoord = bin_coord, heights = heights,
                      largest = double(n_groups), secondLargest = double(n_groups),
                      nGroups = n_groups, 0, nPoints = length(bin_coord), gapFlag = 0L)
  list(largest = result$largest, second_largest = result$secondLargest,
       gap = result$gapFlag != 0L)
}
