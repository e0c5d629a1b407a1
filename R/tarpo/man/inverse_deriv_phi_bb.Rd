\name{inverse_deriv_phi_bb}
\alias{inverse_deriv_phi_bb}
\title{Newton Inversion of a Generator Derivative}
\description{
  Solves phi'(t) = y, or K(t) = y for the Gumbel Kendall function, for many
  targets by a safeguarded Newton iteration (routine \code{inverseDerivPhiBB}).
}
\usage{
inverse_deriv_phi_bb(targets, family, delta, theta = NULL, step_tol = 1e-10,
                  residual_tol = 1e-10, max_iter = 100L)
}
\arguments{
  \item{targets}{the target values y.}
  \item{family}{a name, \code{"bb1"}, \code{"bb2"}, \code{"bb3"},
    \code{"bb6"}, \code{"bb7"}, \code{"gumbel"} or \code{"gumbel_kendall"}
    (the Kendall function), in any case, or the code 1, 2, 3, 6, 7, 8 or 9.}
  \item{delta, theta}{the family's parameters; \code{theta} is not used by
    the Gumbel codes 8 and 9.}
  \item{step_tol, residual_tol}{tolerances on the last step and the last residual.}
  \item{max_iter}{the most Newton steps per target.}
}
\details{
  The first target starts at t = 0.5, each later one at the previous result
  (at 0.5 again when that is not a number).  A Newton point below 0 is
  replaced by half the current iterate, one above 1 by the point halfway to 1.
}
\value{
  A list with \code{t}, the last iterate of each target, and \code{status}:
  0 the step limit was reached, 1 the last step
  and residual were below their tolerances, 2 only the step was, 3 the
  iteration stopped with the step not below \code{step_tol}.
}
\examples{
inverse_deriv_phi_bb(c(-2, -2), "gumbel", delta = 2, step_tol = 1e-8, residual_tol = 1e-3)
inverse_deriv_phi_bb(c(0.3, 0.6, 0.9), "gumbel_kendall", delta = 1)
}
