# The package's kreg against the library's own build (LIBRARY), bit for bit,
# for every kernel: on one processor both run the same vector variant, built
# from the same sources (the package's through its target pragmas, with the
# library's -ffp-contract=off).  The library's console lines go to standard
# output.
#   Rscript same_bits.R LIBRARY
library <- commandArgs(TRUE)[[1L]]
suppressPackageStartupMessages(library(tarpo))
dll <- dyn.load(library)
routine <- getNativeSymbolInfo("kreg", dll)
set.seed(9)
n <- 3001L
m <- 517L
x <- cbind(runif(n), rnorm(n))
y <- sin(6 * x[, 1]) + x[, 2] + rnorm(n, sd = 0.1)
grid <- cbind(runif(m), pmax(pmin(rnorm(m), 2), -2))
differing <- 0L
for (kernel in 1:7) {
  ours <- kreg(x, y, grid, kernel, 1.5)
  theirs <- .C(routine, x, y, grid, estimates = double(m), n, 2L, m, kernel, 1.5)$estimates
  if (!identical(ours, theirs)) {
    differing <- differing + 1L
    cat(sprintf("kernel %d: %d of %d estimates differ from the library's build\n", kernel,
                sum(ours != theirs), m), file = stderr())
  }
}
if (differing > 0L) quit(status = 1L)
cat("kreg: the package's estimates equal the library's build bit for bit for kernels 1-7\n",
    file = stderr())
