\name{tarpo-package}
\alias{tarpo-package}
\alias{tarpo}
\alias{tarpo_routines}
\alias{tarpo_error}
\title{Rank Correlations, Archimedean Copulas and Kernel Regression}
\description{
  Numerical routines for dependence analysis, compiled from the package's own
  C++ sources: rank correlations of raw data (\code{\link{kendall_tau}},
  \code{\link{spearman_rho}}, \code{\link{pobs}}), the empirical copula of
  raw data (\code{\link{empirical_copula}}) and the empirical copula
  toolkit, Archimedean copula generator derivatives and their Newton
  inversion, conditional draws in a nested Gumbel copula
  (\code{\link{rnested_gumbel_cond}}), and Nadaraya-Watson kernel regression
  (\code{\link{kernel_regression}}).
}
\usage{
tarpo_routines()
}
\details{
  \strong{Threads.}  The routines on raw data (\code{kendall_tau},
  \code{spearman_rho}, \code{empirical_copula}, the value routines, \code{rnested_gumbel_cond},
  \code{kernel_regression} and its methods, \code{select_bandwidth}) take
  \code{threads}, by default \code{getOption("tarpo.threads")}, else every
  core the R process may run on (under \command{R CMD check}'s core limit,
  two).  Results are identical for every thread count.

  \strong{Interrupts and progress.}  A long call of these routines checks
  for Ctrl-C on R's thread at least every 100 ms, stops its threads and
  signals the interrupt; the session goes on.  With
  \code{options(tarpo.progress = TRUE)} (the default in interactive sessions)
  a call that runs longer than about half a second draws a progress bar on
  the error stream.  The host routines (\code{kreg}, \code{rho_ec}, ...)
  run to their end.

  \strong{Failures.}  A bad argument, or a failure of the library (a rank
  outside its range in \code{\link{rho_ec}}, a zero sum of kernel weights in
  \code{\link{kreg}}, memory it cannot have), is an R error of class
  \code{"tarpo_error"}.  For a bad argument its message and its
  \code{argument} element name the argument; a library failure's message is
  the library's text without trailing white space, and the exact text is in
  its \code{library_message} element.

  \strong{Console.}  Some routines of the library write console lines (for
  example \code{rho_ec} its result, \code{kreg} its bandwidth): they go
  through R's output, so \code{capture.output()} and \code{sink()} see them.
  The report of \code{interpcop} on queries outside its grid is shown with
  \code{message()} after the call, so \code{suppressMessages()} silences it.
}
\section{Functions}{
  The low-level functions mirror one routine of the library each, with its
  arguments and its conventions (\code{tarpo_routines()} lists them):
  \tabular{ll}{
    \code{empirfunc} \tab \code{empirfunc} \cr
    \code{empircop} \tab \code{empircop} \cr
    \code{interpcopR} \tab \code{interpcop} \cr
    \code{rho_EC}, \code{tau_EC} \tab \code{rho_ec}, \code{tau_ec} \cr
    \code{jointDensity} \tab \code{joint_density} \cr
    \code{get2peaks} \tab \code{get2peaks} \cr
    \code{PhiPrimeBB1 ... PhiPrimePrimeBB7} \tab \code{phi_prime_bb1 ... phi_prime_prime_bb7} \cr
    \code{PhiPrimeGumbel, PhiPrimePrimeGumbel} \tab \code{phi_prime_gumbel, phi_prime_prime_gumbel} \cr
    \code{KCGumbel, PrimeKCGumbel} \tab \code{kc_gumbel, prime_kc_gumbel} \cr
    \code{inverseDerivPhiBB} \tab \code{inverse_deriv_phi_bb} \cr
    \code{CondB6Prob} \tab \code{cond_b6_prob} \cr
    \code{getRandomW_B6} \tab \code{get_random_w_b6} \cr
    \code{kernel1} ... \code{kernel7} \tab \code{kernel1} ... \code{kernel7} \cr
    \code{kreg} \tab \code{kreg} \cr
  }
}
\value{
  \code{tarpo_routines} returns a data frame of the library's routines with
  their symbols and call kinds.
}
\examples{
e <- tryCatch(rho_ec(c(0, 5, 2)), error = function(e) e)
class(e)
conditionMessage(e)   # "2D range error: dimension 2"
rho_ec(c(1, 0, 2))    # the session goes on: 0.5
out <- capture.output(r <- tau_ec(c(1, 0, 2)))
out                   # the console line, captured
head(tarpo_routines())
}
\keyword{package}
