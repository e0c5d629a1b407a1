\name{kreg}
\alias{kreg}
\alias{kernel_regression}
\alias{kernel_regression.default}
\alias{kernel_regression.formula}
\alias{predict.tarpo_kernel_regression}
\alias{print.tarpo_kernel_regression}
\alias{summary.tarpo_kernel_regression}
\alias{print.summary.tarpo_kernel_regression}
\alias{plot.tarpo_kernel_regression}
\alias{kernel1}
\alias{kernel2}
\alias{kernel3}
\alias{kernel4}
\alias{kernel5}
\alias{kernel6}
\alias{kernel7}
\title{Nadaraya-Watson Kernel Regression and its Kernels}
\description{
  The kernel-weighted average of the responses at new points, in any number
  of coordinates, and the seven kernels it uses.
}
\usage{
kernel_regression(x, ...)
\method{kernel_regression}{formula}(x, data = NULL, kernel = "gaussian", bandwidth,
    na.action = stats::na.omit, ...)
\method{kernel_regression}{default}(x, y, x_new = x, kernel = "gaussian", bandwidth, ...)
\method{predict}{tarpo_kernel_regression}(object, newdata, ...)
\method{print}{tarpo_kernel_regression}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{tarpo_kernel_regression}(object, ...)
\method{print}{summary.tarpo_kernel_regression}(x,
    digits = max(3L, getOption("digits") - 3L), ...)
\method{plot}{tarpo_kernel_regression}(x, n = 200L, ...)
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
  \item{x, design}{the design points: a vector (one coordinate) or a matrix or
    data frame with one row per point.  For the formula method, a formula
    \code{response ~ predictor + ...} (the predictors' values are the
    coordinates).  For the kernel functions, the arguments at which the kernel
    is evaluated.  For \code{print} and \code{plot}, a fitted model.}
  \item{data}{a data frame holding the variables of the formula.}
  \item{na.action}{what to do with rows that have an \code{NA}; by default
    they are left out.}
  \item{object}{a fitted model from the formula method.}
  \item{newdata}{a data frame with the predictors; omitted, the fitted values
    are returned.}
  \item{digits}{significant digits to print.}
  \item{n}{the number of points of the fitted curve that \code{plot} draws.}
  \item{...}{further arguments: unused, or passed on to \code{plot}.}
  \item{y, responses}{the response at each design point.}
  \item{x_new, eval_points}{the evaluation points, with as many coordinates
    as the design points.}
  \item{kernel}{a name, \code{"box"}, \code{"cosine"}, \code{"triangular"},
    \code{"epanechnikov"}, \code{"biweight"}, \code{"triweight"} or
    \code{"gaussian"}, or the code 1 to 7 in that order.}
  \item{bandwidth}{a single positive number for \code{kernel_regression}; any
    single number for \code{kreg}, which passes it on as it is.}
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
  computation."} of class \code{"tarpo_error"}.  \code{kernel_regression} is
  the same estimate with the data first, \code{x_new} defaulting to \code{x}
  and the Gaussian kernel by default.
}
\value{A numeric vector with one estimate per evaluation point.}
\examples{
x <- seq(0, 10, length.out = 200)
y <- sin(x) + rnorm(200, sd = 0.2)
fit <- kernel_regression(x, y, kernel = "gaussian", bandwidth = 0.1)
kernel_regression(cbind(runif(50), runif(50)), rnorm(50), matrix(0.5, 1, 2),
                  bandwidth = 0.05)
kernel4(c(0, 0.5, 1))
model <- kernel_regression(mpg ~ wt, data = mtcars, kernel = "gaussian", bandwidth = 0.1)
model
summary(model)
predict(model, data.frame(wt = c(2.5, 3.5, 10)))
head(residuals(model))
plot(model)
}
