\name{empirfunc}
\alias{empirfunc}
\alias{empircop}
\alias{interpcop}
\alias{joint_density}
\alias{get2peaks}
\title{Empirical Copula Counts, Interpolation and Binning}
\description{
  Step assignment of values against a sample, two-dimensional cumulative
  counts, bilinear interpolation of the empirical copula, a joint histogram
  over shifted breaks, and the two largest heights per unit bin.
}
\usage{
empirfunc(values, sample, unset = NA_integer_)
empircop(cells)
interpcop(x_sorted, y_sorted, y_index, u, v)
joint_density(x, y, x_breaks, y_breaks, x_shift = 0, y_shift = 0, counts = NULL)
get2peaks(bin_coord, heights, n_groups = NULL)
}
\arguments{
  \item{values, sample}{ascending numeric vectors (the order is not checked).}
  \item{unset}{the value of entries the routine does not place.}
  \item{cells}{a square matrix of whole-number counts.}
  \item{x_sorted, y_sorted}{grid lines and point coordinates, one common length K.}
  \item{y_index}{0-based positions in \code{y_sorted}, length K.}
  \item{u, v}{the query points, of equal length.}
  \item{x, y}{the points of the histogram, of equal length.}
  \item{x_breaks, y_breaks}{m + 1 ascending breaks per coordinate.}
  \item{x_shift, y_shift}{amounts subtracted from every break.}
  \item{counts}{an m x m histogram to add to; zero by default.}
  \item{bin_coord}{the ascending coordinate whose whole part names a bin.}
  \item{heights}{the values ranked within each bin.}
  \item{n_groups}{the number of output slots; by default the number of runs
    of equal whole parts.}
}
\details{
  \code{empirfunc} (routine \code{empirfunc}) gives for each value the
  number of sample elements at or below it (\code{findInterval(values,
  sample)}); values at or above the largest sample element, and every value
  after them, keep \code{unset}.  It writes
  \samp{Total length of the array  <length(sample)>} on standard output.

  \code{empircop} (\code{empircop}) gives the sums of \code{cells} over
  all rows and columns up to each cell, in 32-bit arithmetic that wraps on
  overflow (a sum that wraps to -2^31 reads as \code{NA}, R's integer NA).
  The sums do not depend on the storage order of the table.  It writes
  \samp{Total length of the array  <n>}.

  \code{interpcop} (\code{interpcopR}) interpolates the empirical
  copula bilinearly on the grid of step 1/(K - 2); position j of
  \code{x_sorted} together with \code{y_sorted[y_index[j] + 1]} is a sample
  point.  A query outside the grid is reported on standard error as
  \samp{Problem in I and J: I <I>   J <J>  } and gives \code{NaN}, as does a
  query that meets a \code{y_index} entry outside 0 to K - 1, and every query
  when K <= 2.

  \code{joint_density} (\code{jointDensity}) counts point i in row a + 1,
  column b + 1 when its x lies in bin a, (x_breaks[a + 1] - x_shift,
  x_breaks[a + 2] - x_shift], and its y in bin b likewise; the last bin is
  unbounded above, and points at or below the first shifted break, or NaN,
  are not counted.

  \code{get2peaks} (\code{get2peaks}) puts the k-th run of points whose
  \code{bin_coord} has the same whole part into slot k.  Slots without a
  first or second height keep -9999 (first slot) or -999 (later slots).
}
\value{
  \code{empirfunc}: an integer vector.  \code{empircop}: an integer
  matrix.  \code{interpcop}: a numeric vector.
  \code{joint_density}: an m x m matrix.  \code{get2peaks}: a list with
  \code{largest}, \code{second_largest} and \code{gap}, which is \code{TRUE}
  when a run landed in a slot whose index differs from its bin.
}
\examples{
empirfunc(c(0.1, 0.2, 0.3), c(0.15, 0.25, 0.35, 0.45))  # 0 1 2
empircop(matrix(1, 3, 3))
grid <- c(0, 0.2, 0.4, 0.6, 1)
interpcop(grid, grid, 0:4, c(0.5, 1.34), c(0.5, 0.5))  # 1/3, 0.5
joint_density(c(0.5, 2.6), c(0.6, 2.5), 0:3, 0:3, 0.5, 0.5)
get2peaks(c(0.1, 0.5, 1.2, 2.7, 2.9), c(3, 5, 4, 1, 2))
}
