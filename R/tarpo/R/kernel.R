# The kernels and kreg, the host routine's Nadaraya-Watson estimate; the
# modelling function kernel_regression is in kernel_model.R.

# Kernel names and their codes are kernel_codes of symbols.R.  In kreg, codes 1
# to 3 weigh the distance divided by the bandwidth, codes 4 to 7 the squared
# distance divided by the bandwidth.

# kernel1 to kernel7: box, cosine, triangular, Epanechnikov, biweight, triweight
# and Gaussian, elementwise.
kernel_value <- function(code, x) {
  values <- api_value(.Call(C_tarpo_r_kernel_values, code, double_vector(x, "x"),
                            default_threads()), sys.call(-1L))
  shaped_like(values, list(x))
}

kernel1 <- function(x) kernel_value(1L, x)
kernel2 <- function(x) kernel_value(2L, x)
kernel3 <- function(x) kernel_value(3L, x)
kernel4 <- function(x) kernel_value(4L, x)
kernel5 <- function(x) kernel_value(5L, x)
kernel6 <- function(x) kernel_value(6L, x)
kernel7 <- function(x) kernel_value(7L, x)

kernel_code <- function(kernel) {
  if (is.character(kernel)) {
    if (length(kernel) != 1L || !(tolower(kernel) %in% names(kernel_codes)))
      stop_argument("kernel", paste0("must be one of ", paste(names(kernel_codes), collapse = ", "),
                                     " or a code from 1 to 7"))
    return(kernel_codes[[tolower(kernel)]])
  }
  code <- integer_scalar(kernel, "kernel")
  if (!(code %in% kernel_codes)) stop_argument("kernel", "must be a kernel code from 1 to 7")
  code
}

# kreg: the Nadaraya-Watson estimate at the rows of `eval_points` from the rows
# of `design` and their `responses` (a vector is one coordinate).  A zero sum
# of weights at an evaluation point is an error of class "tarpo_error".
kreg <- function(design, responses, eval_points, kernel, bandwidth) {
  nadaraya_watson(design, responses, eval_points, kernel, bandwidth,
                  c("design", "responses", "eval_points"), sys.call())
}

# `names` are the caller's names of the three data arguments, for messages.
nadaraya_watson <- function(design, responses, eval_points, kernel, bandwidth, names, call) {
  design <- point_matrix(design, names[[1L]])
  responses <- double_vector(responses, names[[2L]])
  eval_points <- point_matrix(eval_points, names[[3L]])
  code <- kernel_code(kernel)
  bandwidth <- double_scalar(bandwidth, "bandwidth")
  if (length(responses) != nrow(design))
    stop_argument(names[[2L]], sprintf("has length %d; '%s' has %d points", length(responses),
                                       names[[1L]], nrow(design)))
  if (ncol(eval_points) != ncol(design))
    stop_argument(names[[3L]], sprintf("has %d coordinates; '%s' has %d", ncol(eval_points),
                                       names[[1L]], ncol(design)))
  # R's matrices are column after column, the layout the routine reads.
  result <- call_host(C_kreg, designPoints = design, responses = responses,
                      evalPoints = eval_points,
                      estimates = rep(NA_real_, nrow(eval_points)), nDesign = nrow(design),
                      nDims = ncol(design), nEval = nrow(eval_points), kernelCode = code,
                      bandwidth = bandwidth, .call = call)
  result$estimates
}
