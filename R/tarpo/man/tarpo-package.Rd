\name{tarpo-package}
\alias{tarpo-package}
\alias{tarpo}
\alias{tarpo_load}
\alias{tarpo_unload}
\alias{tarpo_library_path}
\alias{tarpo_routines}
\alias{tarpo_error}
\title{R Interface to the Tarpo Library}
\description{
  Calls the routines of the Tarpo shared library (\file{libTarpo.so}) through
  \code{.C}: empirical copulas and rank correlations, Archimedean copula
  generator derivatives and their Newton inversion, conditional simulation in
  a nested Gumbel copula, and Nadaraya-Watson kernel regression.
}
\usage{
tarpo_load(path = NULL)
tarpo_unload()
tarpo_library_path()
tarpo_routines()
}
\arguments{
  \item{path}{the shared library to load; by default it is looked up as
    described below.}
}
\details{
  \strong{Finding the library.}  The library is loaded on the first call of
  any routine, or by \code{tarpo_load()}.  Its path is, in this order, the
  option \code{tarpo.library}, the environment variable
  \env{TARPO_LIBRARY}, or \file{build/libTarpo.so} under the working directory
  or the nearest of its parents that has one (the CMake build tree).  A path
  given by the option or the variable must exist: the package does not fall
  back to another copy.  \code{tarpo_unload()} restores the library's own
  failure report and unloads it.

  \strong{Calls.}  Every wrapper converts its arguments once to the storage
  mode of the routine (\code{as.double}, \code{as.integer}), takes every size
  from the lengths of its arguments, checks them before the call, so that no
  call reads or writes outside a vector, and allocates and returns the
  outputs.  A bad argument stops with a message that names it.  Host routines
  are called with \code{.C} under their symbols (the typed ones under their
  mangled names, listed by \code{tarpo_routines()}); the value routines, which
  take doubles by value, are called over whole vectors by a small C bridge
  compiled with the package.

  \strong{Failures.}  When the library gives up (a rank outside its range in
  \code{\link{rho_ec}}, a zero sum of kernel weights in
  \code{\link{kreg}}, scratch memory it cannot have), the wrapper raises an R
  error of class \code{"tarpo_error"} whose message is the library's text
  (without trailing white space; the exact text is in its
  \code{library_message} element).  The R session goes on as after any other
  error.  The bridge installs the handler that captures the text with the
  library's \code{tarpo_set_error_handler} when the library is loaded.

  \strong{Console.}  A few routines write lines on the process's standard
  output (for example \code{rho_ec} writes its result, \code{kreg} its
  bandwidth) and \code{interpcop} reports queries outside its grid on
  standard error.  They go to file descriptors 1 and 2 directly, so
  \code{capture.output()} and \code{sink()} do not see them.
}
\section{Functions}{
  One R function per routine of the library, named as in the Python package:
  \tabular{ll}{
    \code{empirfunc} \tab \code{empirfunc} \cr
    \code{empircop} \tab \code{empircop} \cr
    \code{interpcopR} \tab \code{interpcop} \cr
    \code{rho_EC} \tab \code{rho_ec, spearman_rho} \cr
    \code{tau_EC} \tab \code{tau_ec, kendall_tau} \cr
    \code{jointDensity} \tab \code{joint_density} \cr
    \code{get2peaks} \tab \code{get2peaks} \cr
    \code{PhiPrimeBB1 ... PhiPrimePrimeBB7} \tab \code{phi_prime_bb1 ... phi_prime_prime_bb7} \cr
    \code{PhiPrimeGumbel, PhiPrimePrimeGumbel} \tab \code{phi_prime_gumbel, phi_prime_prime_gumbel} \cr
    \code{KCGumbel, PrimeKCGumbel} \tab \code{kc_gumbel, prime_kc_gumbel} \cr
    \code{inverseDerivPhiBB} \tab \code{inverse_deriv_phi_bb} \cr
    \code{CondB6Prob} \tab \code{cond_b6_prob} \cr
    \code{getRandomW_B6} \tab \code{get_random_w_b6} \cr
    \code{kernel1} ... \code{kernel7} \tab \code{kernel1} ... \code{kernel7} \cr
    \code{kreg} \tab \code{kreg, kernel_regression} \cr
  }
}
\value{
  \code{tarpo_load} returns the normalised path of the library, invisibly;
  \code{tarpo_library_path} returns it (loading the library first if needed);
  \code{tarpo_routines} returns a data frame of the routines with their
  symbols and call kinds.
}
\examples{
tarpo_library_path()
e <- tryCatch(rho_ec(c(0, 5, 2)), error = function(e) e)
class(e)
conditionMessage(e)   # "2D range error: dimension 2"
rho_ec(c(1, 0, 2)) # the session goes on: 0.5
}
\keyword{package}
