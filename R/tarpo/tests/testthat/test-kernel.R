test_that("kernel routines match their tables and oracles", {
# The kernels and the kernel regression against a direct Nadaraya-Watson
# estimate written in R.
set.seed(11)

# ---- The seven kernels against their formulas, at the edges of their supports.
formulas <- list(
  box = function(x) ifelse(!is.na(x) & x > 0 & x < 1, 0.5, 0),
  cosine = function(x) ifelse(!is.na(x) & x > 0 & x < 1, cos(1.570796325 * pmin(abs(x), 1)), 0),
  triangular = function(x) ifelse(!is.na(x) & x > 0 & x < 1, 1 - abs(x), 0),
  epanechnikov = function(x) ifelse(!is.na(x) & x < 1, 1 - x, 0),
  biweight = function(x) ifelse(!is.na(x) & x < 1, (1 - x)^2, 0),
  triweight = function(x) ifelse(!is.na(x) & x < 1, (1 - x)^3, 0),
  gaussian = function(x) exp(-0.5 * x))
kernels <- list(box = kernel1, cosine = kernel2, triangular = kernel3,
                epanechnikov = kernel4, biweight = kernel5,
                triweight = kernel6, gaussian = kernel7)
x <- c(-Inf, -2, -0.5, 0, 1e-300, 0.25, 0.5, 1 - 1e-12, 1, 1.5, 1e6, Inf, NaN)
for (name in names(kernels)) {
  check_equal(kernels[[name]](x), formulas[[name]](x), paste("kernel", name), tolerance = 1e-15)
}
check(kernel2(1 - 1e-15) > 0, "the cosine kernel stays positive just below 1")

# ---- kreg against a direct estimate.
# Codes 1 to 3 weigh distance / bandwidth, codes 4 to 7 squared distance / bandwidth.
direct_estimate <- function(design, responses, points, kernel, bandwidth) {
  design <- as.matrix(design)
  points <- as.matrix(points)
  squared <- outer(seq_len(nrow(points)), seq_len(nrow(design)), function(j, i) {
    rowSums((points[j, , drop = FALSE] - design[i, , drop = FALSE])^2)
  })
  argument <- if (kernel %in% c("box", "cosine", "triangular")) sqrt(squared) else squared
  weights <- matrix(formulas[[kernel]](argument / bandwidth), nrow(points))
  drop(weights %*% responses) / rowSums(weights)
}
design_1d <- sort(runif(60, 0, 10))
responses_1d <- sin(design_1d) + rnorm(60, sd = 0.1)
points_1d <- seq(0.5, 9.5, length.out = 25)
design_2d <- cbind(runif(80), runif(80))
responses_2d <- design_2d[, 1] - 2 * design_2d[, 2] + rnorm(80, sd = 0.05)
points_2d <- cbind(runif(15, 0.2, 0.8), runif(15, 0.2, 0.8))
kernel_codes <- c(box = 1, cosine = 2, triangular = 3, epanechnikov = 4, biweight = 5,
                  triweight = 6, gaussian = 7)
for (name in names(kernel_codes)) {
  # Wide enough that every evaluation point has design points in reach.
  bandwidth_1d <- if (kernel_codes[[name]] <= 3) 1.5 else 2.25
  check_equal(kreg(design_1d, responses_1d, points_1d, kernel_codes[[name]], bandwidth_1d),
              direct_estimate(design_1d, responses_1d, points_1d, name, bandwidth_1d),
              paste("kreg, one coordinate,", name), tolerance = 1e-12)
  bandwidth_2d <- if (kernel_codes[[name]] <= 3) 0.4 else 0.16
  check_equal(kreg(design_2d, responses_2d, points_2d, name, bandwidth_2d),
              direct_estimate(design_2d, responses_2d, points_2d, name, bandwidth_2d),
              paste("kreg, two coordinates,", name), tolerance = 1e-12)
}
check_equal(kreg(design_2d, responses_2d, points_2d, 4, 0.16),
            kreg(design_2d, responses_2d, points_2d, "epanechnikov", 0.16),
            "kernel codes and names agree")
frame <- data.frame(a = design_2d[, 1], b = design_2d[, 2])
check_equal(kreg(frame, responses_2d, points_2d, "gaussian", 0.1),
            kreg(design_2d, responses_2d, points_2d, "gaussian", 0.1),
            "a data frame is taken as its matrix of rows")
check_equal(kreg(matrix(numeric(0), 3, 0), c(1, 2, 6), matrix(numeric(0), 2, 0), 5, 1),
            c(3, 3), "no coordinates: the plain mean with codes 4 to 7")
check_equal(kreg(c(0, 2), c(1, 5), 0, "gaussian", 0), NaN,
            "bandwidth 0 with a design point at the evaluation point gives NaN, no error")
check_equal(kreg(c(0, 1), c(1, 2), numeric(0), "box", 1), numeric(0), "no evaluation points")

# ---- A zero weight sum is an R error; the session goes on.
zero_weight_cases <- list(
  list(design = c(0, 1), points = 10, kernel = "box", bandwidth = 1),
  list(design = c(0, 0), points = 0, kernel = "triangular", bandwidth = 1),
  list(design = c(0, 1), points = 5, kernel = "epanechnikov", bandwidth = 4),
  list(design = c(0, 1), points = 5, kernel = "gaussian", bandwidth = 0),
  list(design = numeric(0), points = 5, kernel = "gaussian", bandwidth = 1))
for (case in zero_weight_cases) {
  check_error(kreg(case$design, rep(1, length(case$design)), case$points, case$kernel,
                   case$bandwidth),
              "Division by zero in the kernel computation.",
              sprintf("zero weight sum, %s kernel, bandwidth %g", case$kernel, case$bandwidth),
              class = "tarpo_error")
}
check_equal(kreg(c(0, 1), c(1, 3), 0.5, "box", 1), 2, "a good call after the failures")

})
