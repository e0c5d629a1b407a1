\name{kernel_regression}
\alias{kernel_regression}
\alias{kernel_regression.default}
\alias{kernel_regression.formula}
\alias{select_bandwidth}
\alias{predict.tarpo_kernel_regression}
\alias{print.tarpo_kernel_regression}
\alias{summary.tarpo_kernel_regression}
\alias{print.summary.tarpo_kernel_regression}
\alias{plot.tarpo_kernel_regression}
\title{Nadaraya-Watson Kernel Regression}
\description{
  Fits the local-constant (Nadaraya-Watson) regression of a response on one
  or more predictors, with one length-scale bandwidth per predictor, given or
  chosen by least-squares cross-validation, and returns a model with the
  usual methods.  \code{select_bandwidth} only chooses the bandwidths.
}
\usage{
kernel_regression(x, ...)
\method{kernel_regression}{formula}(formula, data = NULL, kernel = "gaussian",
    bandwidth = "cv_ls", threads = getOption("tarpo.threads", 0L),
    na.action = stats::na.omit, ...)
\method{kernel_regression}{default}(x, y, kernel = "gaussian", bandwidth = "cv_ls",
    threads = getOption("tarpo.threads", 0L), na.action = stats::na.omit, ...)
select_bandwidth(x, y, kernel = "gaussian", threads = getOption("tarpo.threads", 0L))
\method{predict}{tarpo_kernel_regression}(object, newdata,
    threads = getOption("tarpo.threads", 0L), ...)
\method{print}{tarpo_kernel_regression}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{tarpo_kernel_regression}(object,
    threads = getOption("tarpo.threads", 0L), ...)
\method{print}{summary.tarpo_kernel_regression}(x,
    digits = max(3L, getOption("digits") - 3L), ...)
\method{plot}{tarpo_kernel_regression}(x, n = 200L, ...)
}
\arguments{
  \item{formula}{a formula \code{response ~ predictor + ...}; every
    predictor is a numeric coordinate.}
  \item{data}{a data frame holding the variables of the formula.}
  \item{x}{the predictors: a numeric vector (one predictor), matrix or data
    frame with one row per observation.  For \code{print} and \code{plot}, a
    fitted model.}
  \item{y}{the response of each observation.}
  \item{kernel}{\code{"gaussian"}, \code{"box"}, \code{"cosine"},
    \code{"triangular"}, \code{"epanechnikov"}, \code{"biweight"} or
    \code{"triweight"}, or the code 1 to 7 in the order of \code{\link{kreg}}.}
  \item{bandwidth}{\code{"cv_ls"} to choose the bandwidths by least-squares
    cross-validation, or positive numbers: one per predictor, or one for
    all.}
  \item{threads}{the number of threads: 0 for every core the process may run
    on, 1 for R's own thread only.  The results do not depend on it.}
  \item{na.action}{what to do with observations that have an \code{NA}: left
    out by \code{na.omit}, left out of the fit but kept as \code{NA} in
    fitted values and residuals by \code{na.exclude}.}
  \item{object}{a fitted model.}
  \item{newdata}{where to predict: for a formula model a data frame with the
    predictors; for a model of \code{x} and \code{y} a vector, matrix or data
    frame (by column names when they match, else by position).  Omitted, the
    fitted values.}
  \item{digits}{significant digits to print.}
  \item{n}{the number of points of the fitted curve that \code{plot} draws.}
  \item{...}{further arguments: unused, or passed on to \code{plot}.}
}
\details{
  The estimate at a point p is
  \deqn{\hat y(p) = \frac{\sum_i K(r_i) y_i}{\sum_i K(r_i)}, \quad
    r_i = \sqrt{\sum_k ((p_k - x_{ik}) / h_k)^2},}{yhat(p) = sum K(r_i) y_i / sum K(r_i),
    r_i = sqrt(sum_k ((p_k - x_ik) / h_k)^2),}
  with \eqn{h_k} the bandwidth of predictor k, a length scale for every
  kernel: the Gaussian kernel is \eqn{\exp(-r^2/2)}{exp(-r^2/2)} (h is its
  standard deviation), the box kernel constant, the cosine
  \eqn{\cos(\pi r / 2)}{cos(pi r / 2)}, the triangular \eqn{1 - r}, the
  Epanechnikov \eqn{1 - r^2}, the biweight \eqn{(1 - r^2)^2} and the
  triweight \eqn{(1 - r^2)^3}, each on \eqn{r \le 1}{r <= 1} (closed
  supports).  Where no observation is within reach of a point, or a
  coordinate of the point is missing, the estimate is \code{NA}.  With one
  predictor, \code{stats::ksmooth(kernel = "box", bandwidth = b)} is the box
  kernel with \eqn{h = b / 2}, and \code{kernel = "normal"} the Gaussian with
  \eqn{h = 0.3706506 b} where ksmooth's cut-off at 4 h removes nothing.

  Cross-validation minimises the exact leave-one-out score
  \eqn{CV(h) = \frac{1}{n}\sum_i (y_i - \hat y_{-i}(x_i))^2}{CV(h) = mean((y_i - yhat_{-i}(x_i))^2)},
  where \eqn{\hat y_{-i}}{yhat_{-i}} is the fit without observation i (its
  ties stay), by Nelder-Mead over the logarithms of the bandwidths from the
  normal-reference rule \eqn{1.06 \sigma_k n^{-1/(4+d)}}{1.06 sigma_k n^(-1/(4+d))}.
  It needs at least two observations and a spread in every predictor.  A
  fit costs time in proportion to n times the number of points and the
  predictors; a selection repeats such a fit up to 200 (d + 1) times.  Long
  calls can be interrupted and show a progress bar when
  \code{getOption("tarpo.progress")} is \code{TRUE} (the default in
  interactive sessions).

  \code{\link{kreg}} keeps the host routine's own convention (a bandwidth
  shared by every coordinate, a squared radius for some kernels).
}
\value{
  \code{kernel_regression} returns an object of class
  \code{"tarpo_kernel_regression"}, a list with \code{call}, \code{kernel},
  \code{bandwidth} (named by predictor), \code{bandwidth_method}
  (\code{"cv_ls"} or \code{"fixed"}), \code{cv} (the score of a selection,
  else \code{NULL}), \code{x}, \code{y}, \code{fitted.values},
  \code{residuals}, \code{na.action} and, for the formula method,
  \code{terms}.  \code{fitted} and \code{residuals} extract those;
  \code{predict} returns the estimates at \code{newdata}; \code{summary} adds
  the leave-one-out score of the bandwidths, the residuals' spread and
  R-squared.

  \code{select_bandwidth} returns a list with \code{bandwidth} (named by
  predictor), \code{cv}, the leave-one-out score there, and
  \code{evaluations}, the number of scores computed.  It refuses missing
  values.
}
\seealso{\code{\link{kreg}}, \code{\link[stats]{ksmooth}}}
\examples{
model <- kernel_regression(mpg ~ wt + hp, data = mtcars)
model
summary(model)
predict(model, newdata = data.frame(wt = c(2.5, 3.5), hp = c(100, 200)))
head(residuals(model))
plot(model)

x <- seq(0, 10, length.out = 200)
y <- sin(x) + rnorm(200, sd = 0.2)
fit <- kernel_regression(x, y, kernel = "epanechnikov", bandwidth = 0.8)
plot(fit)
predict(fit, c(2.5, 5, 20))  # NA: nothing within reach of 20
select_bandwidth(x, y)
}
\keyword{smooth}
\keyword{regression}
