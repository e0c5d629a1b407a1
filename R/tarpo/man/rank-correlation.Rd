\name{kendall_tau}
\alias{kendall_tau}
\alias{spearman_rho}
\alias{rho_ec}
\alias{tau_ec}
\title{Rank Correlations}
\description{
  Kendall's tau and Spearman's rho of two samples, or of a sample given by
  ranks.
}
\usage{
kendall_tau(x, y)
spearman_rho(x, y)
rho_ec(ranks)
tau_ec(ranks)
}
\arguments{
  \item{x, y}{numeric vectors of equal length without \code{NA}.}
  \item{ranks}{whole numbers: \code{ranks[i + 1]} is the 0-based rank of the
    second variable for the pair whose first variable has rank i.}
}
\details{
  \code{rho_ec} (routine \code{rho_EC}) computes Spearman's rho from the
  empirical-copula count table; it accepts n from 1 to 23079 and fails with
  \code{"2D range error: dimension 1"} for no pairs, \code{"2D range error:
  dimension 2"} for a rank outside 0 to n - 1 and \code{"out of memory"} for
  n >= 23080.  Repeated ranks give the value of the count table (ranks 0, 0
  give 3).  \code{tau_ec} (\code{tau_EC}) accepts any whole numbers and
  counts equal values as discordant; no or one pair gives \code{NaN}.  Both
  write their result as a line on standard output.

  \code{kendall_tau} and \code{spearman_rho} pass the 0-based ranks of
  \code{y} in the order of \code{x}.  Without ties they equal
  \code{cor(x, y, method = "kendall")} and \code{cor(x, y, method =
  "spearman")}.  Ties are broken against concordance, as in the Python
  package: pairs tied in \code{x} are ordered by descending \code{y}, and
  pairs tied in \code{y} get ranks in the reverse of their \code{x} order.
  The ranks are always a permutation, so every tied pair counts as discordant,
  and with ties the values differ from those of \code{cor()}, which corrects
  for them.
}
\value{A single number.}
\examples{
rho_ec(c(1, 0, 2))   # 0.5
tau_ec(c(1, 0, 2))   # 1/3
x <- rnorm(100); y <- x + rnorm(100)
c(kendall_tau(x, y), cor(x, y, method = "kendall"))
}
