\name{rnested_gumbel_cond}
\alias{rnested_gumbel_cond}
\alias{qnested_gumbel_cond}
\title{Conditional Draws and Quantiles in a Nested Gumbel Copula}
\description{
  Draws of W given U = u and V = v in the nested Gumbel copula, and the
  conditional quantile function they are made of.
}
\usage{
rnested_gumbel_cond(u, v, theta_outer, theta_inner,
                    threads = getOption("tarpo.threads", 0L))
qnested_gumbel_cond(p, u, v, theta_outer, theta_inner,
                    threads = getOption("tarpo.threads", 0L))
}
\arguments{
  \item{u, v}{the conditioning values, strictly between 0 and 1, or
    \code{NA}; recycled to a common length.}
  \item{p}{probabilities in [0, 1], or \code{NA}.}
  \item{theta_outer, theta_inner}{the outer and inner Gumbel parameters,
    finite, with 1 <= \code{theta_outer} <= \code{theta_inner}.}
  \item{threads}{the number of threads; 0 means every core the process may
    use.  The results do not depend on it.}
}
\details{
  \code{qnested_gumbel_cond} solves P(W <= w | U = u, V = v) = p (see
  \code{\link{cond_b6_prob}}) by Newton steps kept inside a bracket of the
  root, so that every solution is within 1e-12 of the root, also where the
  plain Newton iteration of \code{\link{get_random_w_b6}} cycles.
  \code{rnested_gumbel_cond} applies it to uniforms from \code{\link{runif}},
  so \code{\link{set.seed}} reproduces the draws.  Results keep the names and
  dims of the longest of \code{p}, \code{u}, \code{v}; \code{NA} in any of
  them gives \code{NA}.  Parameters outside their domain are an error of
  class \code{"tarpo_error"}.
}
\value{A numeric vector of values in [0, 1].}
\examples{
set.seed(1)
w <- rnested_gumbel_cond(u = c(0.2, 0.5, 0.9), v = 0.6, theta_outer = 2,
                         theta_inner = 6, threads = 1)
w
# Each draw is the conditional quantile of a uniform:
set.seed(1)
p <- runif(3)
cond_b6_prob(c(0.2, 0.5, 0.9), 0.6, w, 2, 6)$prob - p
}
\seealso{\code{\link{cond_b6_prob}}}
