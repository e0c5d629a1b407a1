\name{cond_b6_prob}
\alias{cond_b6_prob}
\alias{get_random_w_b6}
\title{Conditional Simulation in a Nested Gumbel Copula}
\description{
  The conditional distribution function of the third variable given the first
  two in the nested Gumbel (B6) copula, with its density, and conditional
  draws by Newton inversion.
}
\usage{
cond_b6_prob(u, v, w, outer_theta, inner_theta)
get_random_w_b6(targets, u, v, outer_theta, inner_theta, step_tol = 1e-10,
            residual_tol = 1e-10, max_iter = 100L)
}
\arguments{
  \item{u, v}{the conditioning values, in (0, 1).}
  \item{w}{the points at which the conditional distribution is evaluated.}
  \item{outer_theta, inner_theta}{the outer and inner Gumbel parameters; the
    copula needs inner_theta >= outer_theta >= 1 (not checked by these
    low-level routines; see \code{\link{rnested_gumbel_cond}}).}
  \item{targets}{target probabilities, one per draw; uniform random targets
    give conditional draws of W.}
  \item{step_tol, residual_tol, max_iter}{as in \code{\link{inverse_deriv_phi_bb}}.}
}
\details{
  The inner pair is C2(u, v) = exp(-((-log u)^ti + (-log v)^ti)^(1/ti)), the
  whole C3(u, v, w) = exp(-((-log C2)^to + (-log w)^to)^(1/to)), and
  \code{cond_b6_prob} gives P(W <= w | U = u, V = v) and its derivative in w,
  elementwise (arguments of length 1 are recycled; the result keeps the names
  and dims of the longest argument).  \code{get_random_w_b6}
  (routine \code{getRandomW_B6}) starts every draw at w = 0.5; \code{u} and
  \code{v} have length 1 or the length of \code{targets}.
}
\value{
  \code{cond_b6_prob}: a list with \code{prob} and \code{deriv}.
  \code{get_random_w_b6}: a list with \code{w} and \code{status} (codes as in
  \code{\link{inverse_deriv_phi_bb}}).
}
\examples{
cond_b6_prob(0.3, 0.6, c(0.2, 0.5, 0.8), outer_theta = 1.5, inner_theta = 2.5)
draws <- get_random_w_b6(runif(5), 0.3, 0.6, outer_theta = 1.5, inner_theta = 2.5)
draws$w
}
