# Times the package's functions against base R doing the same job and prints
# the ratio (base R time / tarpo time; above 1 means tarpo is faster).
#   Rscript compare.R      (with the package installed)
# The routines' own console lines go to standard output as well; redirect it or
# read the table at the end.
suppressPackageStartupMessages(library(tarpo))
set.seed(1)

best_of <- function(expr, times = 5L) {
  expr <- substitute(expr)
  frame <- parent.frame()
  min(vapply(seq_len(times), function(i) system.time(eval(expr, frame))[["elapsed"]], 0))
}

nadaraya_watson_r <- function(x, y, x_new, bandwidth) {
  weights <- exp(-0.5 * outer(x_new, x, function(a, b) (a - b)^2) / bandwidth)
  drop(weights %*% y) / rowSums(weights)
}

x <- rnorm(5000)
y <- x + rnorm(5000)
sorted <- sort(runif(1e6))
values <- sort(runif(1e6))
cells <- matrix(rpois(1000 * 1000, 1), 1000)
design <- runif(3000)
responses <- sin(6 * design) + rnorm(3000, sd = 0.1)
grid <- seq(0, 1, length.out = 2000)

rows <- list(
  list("Kendall's tau, n = 5000", best_of(kendall_tau(x, y), 3L),
       best_of(cor(x, y, method = "kendall"), 1L)),
  list("Spearman's rho, n = 5000", best_of(spearman_rho(x, y)),
       best_of(cor(x, y, method = "spearman"))),
  list("step assignment, 1e6 in 1e6", best_of(empirfunc(values, sorted)),
       best_of(findInterval(values, sorted))),
  list("cumulative counts, 1000 x 1000", best_of(empircop(cells)),
       best_of(t(apply(apply(cells, 2, cumsum), 1, cumsum)))),
  list("Gaussian kreg, 3000 x 2000", best_of(kreg(design, responses, grid, "gaussian", 0.01)),
       best_of(nadaraya_watson_r(design, responses, grid, 0.01))),
  # The model's fitted values and the grid, against ksmooth doing both (it cuts
  # the kernel off at 4 sd, which only helps it).
  list("Gaussian model + predict, 3000 x (3000 + 2000)",
       best_of(predict(kernel_regression(design, responses, bandwidth = 0.1), grid)),
       best_of({
         stats::ksmooth(design, responses, "normal", 0.1 / 0.3706506, x.points = design)
         stats::ksmooth(design, responses, "normal", 0.1 / 0.3706506, x.points = grid)
       })))

report <- data.frame(
  task = vapply(rows, `[[`, "", 1L),
  tarpo_seconds = vapply(rows, `[[`, 0, 2L),
  base_r_seconds = vapply(rows, `[[`, 0, 3L))
report$ratio <- round(report$base_r_seconds / pmax(report$tarpo_seconds, 1e-3), 1)
print(report, row.names = FALSE)
