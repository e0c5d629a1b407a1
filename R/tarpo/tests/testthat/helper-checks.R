# Named checks over tables of cases (each a testthat expectation, its name the
# label) and a child R process for what only another process can show.

# The named checks of the tables, as testthat expectations.
check <- function(ok, what) {
  testthat::expect_true(isTRUE(ok), label = what)
  invisible(ok)
}

# Equality up to a relative tolerance, NaN matching NaN and NA matching NA.
check_equal <- function(actual, expected, what, tolerance = 0) {
  same_shape <- length(actual) == length(expected)
  ok <- same_shape && identical(is.na(actual), is.na(expected)) &&
    identical(is.nan(actual), is.nan(expected))
  if (ok && !is.numeric(actual)) ok <- identical(actual, expected)
  if (ok && is.numeric(actual)) {
    a <- actual[!is.na(actual)]
    e <- expected[!is.na(expected)]
    scale <- pmax(abs(e), 1)
    ok <- all(a == e | abs(a - e) <= tolerance * scale)
  }
  if (!ok) {
    cat("  actual:  ", format(actual, digits = 17), "\n")
    cat("  expected:", format(expected, digits = 17), "\n")
  }
  check(ok, what)
}

# The error an expression raises, or NULL.
error_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)

check_error <- function(expr, message, what, class = NULL) {
  e <- error_of(expr)
  ok <- !is.null(e) && identical(conditionMessage(e), message) &&
    (is.null(class) || inherits(e, class))
  if (!ok) cat("  got:", if (is.null(e)) "no error" else conditionMessage(e), "\n")
  check(ok, what)
}

# Runs `code` (a character vector of R lines) in a fresh Rscript and returns
# what it wrote on standard output and standard error, and its exit status.
run_child <- function(code) {
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  err <- tempfile()
  on.exit(unlink(c(script, out, err)))
  writeLines(c("suppressPackageStartupMessages(library(tarpo))", code), script)
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                    stdout = out, stderr = err)
  read <- function(file) {
    size <- file.size(file)
    if (is.na(size) || size == 0) "" else readChar(file, size, useBytes = TRUE)
  }
  list(out = read(out), err = read(err), status = status)
}

check_text <- function(actual, expected, what) {
  ok <- identical(actual, expected)
  if (!ok) {
    cat("  actual:  ", encodeString(actual, quote = "\""), "\n")
    cat("  expected:", encodeString(expected, quote = "\""), "\n")
  }
  check(ok, what)
}

