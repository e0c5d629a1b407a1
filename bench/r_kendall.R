# Kendall's tau through the R package against R's cor(method = "kendall"), in
# one R session on the same data: warm-up, interleaved pairs, median of the
# per-pair ratios.  Run by bench/peers.py; writes one line of results:
#   Rscript r_kendall.R N PAIRS SEED RESULT_FILE
# The result line: n, pairs, median library seconds, median peer seconds,
# median ratio (peer / library), agreement (TRUE or FALSE), the two taus.
suppressPackageStartupMessages(library(tarpo))

args <- commandArgs(trailingOnly = TRUE)
n <- as.integer(args[1])
pairs <- as.integer(args[2])
set.seed(as.integer(args[3]))
result_file <- args[4]

x <- seq_len(n)
y <- sample.int(n)  # a permutation: no ties, so tau-a equals tau-b
ranks <- y - 1L     # 0-based ranks of y in the order of x

elapsed <- function(f) {
  start <- proc.time()[["elapsed"]]
  value <- f()
  list(value = value, seconds = proc.time()[["elapsed"]] - start)
}
# proc.time() ticks in milliseconds: repeat the fast call until the clock moves.
timed <- function(f, repeats) {
  start <- proc.time()[["elapsed"]]
  for (i in seq_len(repeats)) value <- f()
  list(value = value, seconds = (proc.time()[["elapsed"]] - start) / repeats)
}

library_call <- function() tau_ec(ranks)
peer_call <- function() cor(x, y, method = "kendall")

ours <- library_call()
theirs <- peer_call()
agree <- isTRUE(all.equal(ours, theirs, tolerance = 1e-12))

# Enough library calls per timing to span 50 ms of clock.
once <- elapsed(library_call)$seconds
repeats <- max(1L, as.integer(ceiling(0.05 / max(once, 1e-5))))
while (timed(library_call, repeats)$seconds * repeats < 0.02) repeats <- repeats * 4L

lib_seconds <- numeric(pairs)
peer_seconds <- numeric(pairs)
if (agree) {
  for (i in seq_len(pairs)) {
    lib_seconds[i] <- timed(library_call, repeats)$seconds
    peer_seconds[i] <- elapsed(peer_call)$seconds
  }
}
line <- paste(n, pairs, format(median(lib_seconds), digits = 6),
              format(median(peer_seconds), digits = 6),
              format(median(peer_seconds / lib_seconds), digits = 6), agree,
              format(ours, digits = 17), format(theirs, digits = 17))
writeLines(line, result_file)
