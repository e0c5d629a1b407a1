\name{empirical_copula}
\alias{empirical_copula}
\title{Empirical Copula of a Sample}
\description{
  The empirical copula of the pairs \code{(x[k], y[k])}, counted exactly,
  at given points or at the sample itself.
}
\usage{
empirical_copula(x, y = NULL, u = NULL, v = NULL, method = c("step", "bilinear"),
                 na.rm = FALSE, threads = getOption("tarpo.threads", 0L))
}
\arguments{
  \item{x, y}{numeric vectors of equal length, the sample; or \code{x} a
    matrix or data frame of two numeric columns and \code{y = NULL}.}
  \item{u, v}{numeric vectors, the points at which to evaluate (each of
    length 1 or of the longer length); \code{NULL} for both to evaluate at
    the sample.}
  \item{method}{\code{"step"} for the empirical copula itself,
    \code{"bilinear"} for its continuous bilinear extension between the
    nodes \eqn{(i/n, j/n)}.}
  \item{na.rm}{whether to drop the pairs in which \code{x} or \code{y} is
    missing; otherwise any missing value makes every result \code{NA}.}
  \item{threads}{the number of threads; 0 means every core the process may
    use.  The results do not depend on it.}
}
\details{
  With the pseudo-observations \eqn{U_k}, \eqn{V_k} of \code{\link{pobs}}
  (average ranks over \eqn{n + 1}), the empirical copula is
  \deqn{C_n(u, v) = \frac{1}{n} \#\{k : U_k \le u, V_k \le v\},}{C_n(u, v) = #{k : U_k <= u, V_k <= v} / n,}
  counted exactly in \eqn{O((n + m) \log n + m \log m)}{O((n + m) log n + m log m)} for
  \eqn{m} points.  The step values are exactly \code{sum(U <= u & V <= v) / n}.

  \code{method = "bilinear"} interpolates the node values
  \eqn{C_n(i/n, j/n)} bilinearly over the cell of \eqn{(u, v)}, with
  \eqn{i = \lfloor u n \rfloor}{i = floor(u n)}: continuous, and equal to
  \eqn{C_n} at the nodes.  Points outside \eqn{[0, 1]} are moved to its ends
  by the bilinear extension and counted as they are by the step function.
  A \code{NaN} point gives \code{NaN}, a missing one \code{NA}.

  Without \code{u} and \code{v} the result is \eqn{W_k = C_n(U_k, V_k)} for
  every pair of the sample (the step function), whose empirical distribution
  estimates Kendall's distribution function \eqn{K(t) = P(C(U, V) \le t)}{K(t) = P(C(U, V) <= t)};
  with \code{na.rm = TRUE}, the dropped pairs give \code{NA}.

  Unlike \code{\link{interpcop}}, which interpolates a grid it is given,
  this is the copula of the raw sample with average ranks for ties.
}
\value{
  A numeric vector shaped like \code{u} (names or dims kept), or like the
  sample when no points are given.
}
\examples{
air <- airquality[complete.cases(airquality[, c("Ozone", "Temp")]), ]
empirical_copula(air$Ozone, air$Temp, u = c(0.25, 0.5, 0.75), v = 0.5)
empirical_copula(air[, c("Ozone", "Temp")], u = c(0.3, 0.61), v = 0.55, method = "bilinear")
# Kendall's distribution function at t = 0.3, estimated from the sample
mean(empirical_copula(air$Ozone, air$Temp) <= 0.3)
}
\seealso{\code{\link{pobs}}, \code{\link{kendall_tau}}, \code{\link{interpcop}}}
\keyword{multivariate}
\keyword{nonparametric}
