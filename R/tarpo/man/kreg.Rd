\name{kreg}
\alias{kreg}
\alias{kernel1}
\alias{kernel2}
\alias{kernel3}
\alias{kernel4}
\alias{kernel5}
\alias{kernel6}
\alias{kernel7}
\title{The Host Routine's Kernel Regression and its Kernels}
\description{
  The kernel-weighted average of the responses at new points by the routine
  \code{kreg}, with its own bandwidth convention, and the seven kernels it
  uses.  For a fitted model with length-scale bandwidths see
  \code{\link{kernel_regression}}.
}
\usage{
kreg(design, responses, eval_points, kernel, bandwidth)
kernel1(x)
kernel2(x)
kernel3(x)
kernel4(x)
kernel5(x)
kernel6(x)
kernel7(x)
}
\arguments{
  \item{design}{the design points: a vector (one coordinate) or a matrix or
    data frame with one row per point.}
  \item{x}{the arguments at which the kernel is evaluated.}
  \item{responses}{the response at each design point.}
  \item{eval_points}{the evaluation points, with as many coordinates as the
    design points.}
  \item{kernel}{a name, \code{"box"}, \code{"cosine"}, \code{"triangular"},
    \code{"epanechnikov"}, \code{"biweight"}, \code{"triweight"} or
    \code{"gaussian"}, or the code 1 to 7 in that order.}
  \item{bandwidth}{any single number, passed on as it is.}
}
\details{
  The weight of design point i at evaluation point j is the kernel of d / h
  for the box, cosine and triangular kernels (codes 1 to 3) and of d^2 / h
  for the others (codes 4 to 7), where d is the Euclidean distance and h the
  bandwidth: for codes 4 to 7 the bandwidth is a squared radius (a variance
  for the Gaussian kernel), not a radius.  The kernels, without normalising
  constants: \code{kernel1} (box) 0.5 on 0 < x < 1; \code{kernel2} (cosine)
  cos(1.570796325 x) on 0 < x < 1; \code{kernel3} (triangular) 1 - |x| on
  0 < x < 1; \code{kernel4} (Epanechnikov) 1 - x, \code{kernel5} (biweight)
  (1 - x)^2 and \code{kernel6} (triweight) (1 - x)^3 on x < 1;
  \code{kernel7} (Gaussian) exp(-x / 2) everywhere.  Elsewhere, and for a NaN
  argument, kernels 1 to 6 give 0.

  \code{kreg} calls the routine \code{kreg}, which writes
  \samp{Bandwidth = <bandwidth>} on standard output.  The point matrices are
  passed in R's column-major order, the layout the routine reads.  When the
  weights at an evaluation point sum to zero (no design point within reach)
  the call fails with the error \code{"Division by zero in the kernel
  computation."} of class \code{"tarpo_error"}.
}
\value{A numeric vector with one estimate per evaluation point.}
\seealso{\code{\link{kernel_regression}}}
\examples{
x <- seq(0, 10, length.out = 200)
y <- sin(x) + rnorm(200, sd = 0.2)
# A squared radius of 0.01 for the Gaussian kernel: a standard deviation of 0.1.
head(kreg(x, y, c(2.5, 5), kernel = "gaussian", bandwidth = 0.01))
kreg(cbind(runif(50), runif(50)), rnorm(50), matrix(0.5, 1, 2), "epanechnikov", 0.25)
kernel4(c(0, 0.5, 1))
}
