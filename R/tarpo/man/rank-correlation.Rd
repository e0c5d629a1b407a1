\name{kendall_tau}
\alias{kendall_tau}
\alias{spearman_rho}
\alias{pobs}
\alias{rho_ec}
\alias{tau_ec}
\title{Rank Correlations and Pseudo-Observations}
\description{
  Kendall's tau-b and Spearman's rho of raw data with the definitions of
  \code{cor(method = "kendall")} and \code{cor(method = "spearman")}, for two
  variables or for every pair of columns; pseudo-observations; and the
  library's rank-based routines.
}
\usage{
kendall_tau(x, y = NULL, use = "everything", type = c("b", "a"),
            threads = getOption("tarpo.threads", 0L))
spearman_rho(x, y = NULL, use = "everything",
             threads = getOption("tarpo.threads", 0L))
pobs(x)
rho_ec(ranks)
tau_ec(ranks)
}
\arguments{
  \item{x}{a numeric vector, matrix or data frame (all columns numeric).}
  \item{y}{\code{NULL}, or a numeric vector, matrix or data frame with as many
    observations as \code{x}.}
  \item{use}{as in \code{\link{cor}}: \code{"everything"},
    \code{"all.obs"}, \code{"complete.obs"}, \code{"na.or.complete"} or
    \code{"pairwise.complete.obs"} (abbreviations accepted).}
  \item{type}{\code{"b"} for tau-b (ties adjust the norm, as \code{cor}),
    \code{"a"} for tau-a (concordant minus discordant pairs over all pairs).}
  \item{threads}{the number of threads; 0 means every core the process may
    use.  The results do not depend on it.}
  \item{ranks}{whole numbers: \code{ranks[i + 1]} is the 0-based rank of the
    second variable for the pair whose first variable has rank i (the
    routine's own convention).}
}
\details{
  \code{kendall_tau} and \code{spearman_rho} count exactly in O(n log n)
  (average ranks for ties), so they agree with \code{cor()} to rounding,
  also on tied data, and take a fraction of its time on large samples.
  Given vectors \code{x} and \code{y} they return one number; given a matrix
  or data frame \code{x} (and \code{y = NULL}) the matrix of all pairwise
  coefficients with the column names as dimnames; given both, the
  coefficients of the columns of \code{x} against those of \code{y}.
  As in \code{cor}, an \code{NA} or \code{NaN} under \code{use =
  "everything"} gives \code{NA}, and so does a constant variable, with the
  warning \dQuote{the standard deviation is zero} when it meets a variable
  without missing values; the diagonal of a matrix of all pairs is 1 (also
  for constant and missing columns) given two or more observations, except
  for a constant column under \code{"pairwise.complete.obs"}.

  \code{pobs} gives the pseudo-observations: the average rank of each value
  in its column divided by n + 1, n the number of non-missing values;
  \code{NA} stays \code{NA}.  Names, dims and data frames are kept.

  \code{rho_ec} (routine \code{rho_EC}) computes Spearman's rho from the
  empirical-copula count table; it accepts n from 1 to 23079 and fails with
  \code{"2D range error: dimension 1"} for no pairs, \code{"2D range error:
  dimension 2"} for a rank outside 0 to n - 1 and \code{"out of memory"} for
  n >= 23080.  \code{tau_ec} (\code{tau_EC}) accepts any whole numbers and
  counts equal values as discordant; no or one pair gives \code{NaN}.  Both
  write their result as a console line.
}
\value{
  A number, or a matrix of coefficients; for \code{pobs}, values shaped
  like \code{x}.
}
\examples{
kendall_tau(mtcars$cyl, mtcars$carb)
cor(mtcars$cyl, mtcars$carb, method = "kendall")
round(spearman_rho(mtcars[, 1:4], threads = 2), 3)
kendall_tau(airquality[, 1:4], use = "pairwise.complete.obs", threads = 1)
pobs(c(a = 3, b = 1, c = 3, d = 2))
rho_ec(c(1, 0, 2))   # 0.5
tau_ec(c(1, 0, 2))   # 1/3
}
