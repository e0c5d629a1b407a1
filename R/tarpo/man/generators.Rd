\name{phi_prime_bb1}
\alias{phi_prime_bb1}
\alias{phi_prime_prime_bb1}
\alias{phi_prime_bb2}
\alias{phi_prime_prime_bb2}
\alias{phi_prime_bb3}
\alias{phi_prime_prime_bb3}
\alias{phi_prime_bb6}
\alias{phi_prime_prime_bb6}
\alias{phi_prime_bb7}
\alias{phi_prime_prime_bb7}
\alias{phi_prime_gumbel}
\alias{phi_prime_prime_gumbel}
\alias{kc_gumbel}
\alias{prime_kc_gumbel}
\title{Archimedean Generator Derivatives}
\description{
  First and second derivatives of the generators of the BB1, BB2, BB3, BB6,
  BB7 and Gumbel families, and the Gumbel Kendall function with its
  derivative, elementwise over vectors.
}
\usage{
phi_prime_bb1(t, delta, theta)
phi_prime_prime_bb1(t, delta, theta)
phi_prime_bb2(t, delta, theta)
phi_prime_prime_bb2(t, delta, theta)
phi_prime_bb3(t, delta, theta)
phi_prime_prime_bb3(t, delta, theta)
phi_prime_bb6(t, delta, theta)
phi_prime_prime_bb6(t, delta, theta)
phi_prime_bb7(t, delta, theta)
phi_prime_prime_bb7(t, delta, theta)
phi_prime_gumbel(t, delta)
phi_prime_prime_gumbel(t, delta)
kc_gumbel(t, delta)
prime_kc_gumbel(t, delta)
}
\arguments{
  \item{t}{points, meant to lie in (0, 1).}
  \item{delta, theta}{the family's parameters.}
}
\details{
  The generators are: BB1 (t^-theta - 1)^delta; BB2 exp(delta (t^-theta -
  1)) - 1; BB3 exp(delta (-log t)^theta) - 1; BB6 (-log(1 - (1 -
  t)^theta))^delta; BB7 (1 - (1 - t)^theta)^-delta - 1; Gumbel (-log
  t)^delta.  The Kendall function of the Gumbel family is K(t) = t - t log(t)
  / delta.  Each routine evaluates its closed form as written, so that
  arguments outside (0, 1) give what IEEE arithmetic gives (NaN and
  infinities included).  Arguments of length 1 are recycled to the common
  length of the others; other lengths must agree.  With scalar parameters
  the whole vector \code{t} is evaluated in one call of the library, on
  \code{getOption("tarpo.threads", 0L)} threads (0: every core).
}
\value{A numeric vector shaped like \code{t} (names, dims and dimnames kept).}
\examples{
phi_prime_bb1(0.5, 2, 1)    # -8
phi_prime_gumbel(c(0.25, 0.5, 0.75), 2)
kc_gumbel(0.5, 2)           # 0.5 + 0.25 log 2
}
