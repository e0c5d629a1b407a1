# The library's console texts and failures seen the R way; interrupts.

test_that("console lines reach capture.output() and message sinks", {
  expect_identical(capture.output(invisible(tau_ec(c(1L, 0L, 2L)))), "0.333333")
  expect_identical(capture.output(invisible(empircop(matrix(1:4, 2)))),
                   "Total length of the array  2")
  grid <- c(0, 0.2, 0.4, 0.6, 1)
  expect_message(interpcop(grid, grid, 0:4, -0.2, 0.5), "Problem in I and J: I -1   J 1  ",
                 fixed = TRUE)
  expect_silent(suppressMessages(interpcop(grid, grid, 0:4, -0.2, 0.5)))
  expect_identical(capture.output(invisible(kreg(c(0, 1), c(1, 2), 0.5, 7, 0.25))),
                   "Bandwidth = 0.25")
})

test_that("failures are tarpo_error conditions and the session goes on", {
  e <- tryCatch(kreg(c(0, 1), c(1, 2), 10, kernel = "box", bandwidth = 1), error = identity)
  expect_s3_class(e, "tarpo_error")
  expect_identical(conditionMessage(e), "Division by zero in the kernel computation.")
  expect_identical(e$library_message, "Division by zero in the kernel computation. \n")
  expect_error(rho_ec(integer(0)), "2D range error: dimension 1", class = "tarpo_error")
  expect_identical(capture.output(r <- rho_ec(c(1, 0, 2))), "0.5")
  expect_identical(r, 0.5)
})

# Each long call runs in a child R process that is sent SIGINT a second into
# it: the call must end within half a second as an "interrupt" condition, and
# the session must go on to a good call.
interrupt_cases <- list(
  correlations = c("m <- matrix(runif(2e5 * 60), ncol = 60)",
                   "long_call <- function() kendall_tau(m, threads = 2)"),
  # About 1e10 Gaussian weights: a minute on two threads.
  kernel_fit = c("x <- runif(1e5)", "y <- sin(6 * x)",
                 "long_call <- function() kernel_regression(x, y, bandwidth = 0.1, threads = 2)"),
  bandwidth_selection = c("x <- runif(3e4)", "y <- sin(6 * x)",
                          "long_call <- function() select_bandwidth(x, y, threads = 2)"))

for (case in names(interrupt_cases)) {
  test_that(paste("an interrupt stops a long call within half a second:", case), {
    skip_on_os("windows")
    dir <- tempfile("interrupt")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    files <- file.path(dir, c("child.R", "pid", "caught", "after"))
    writeLines(c(
      "library(tarpo)",
      "set.seed(1)",
      interrupt_cases[[case]],
      sprintf("writeLines(as.character(Sys.getpid()), '%s')", files[2]),
      "caught <- tryCatch({ long_call(); 'finished' },",
      "                   interrupt = function(e) format(as.numeric(Sys.time()), digits = 17))",
      sprintf("writeLines(caught, '%s')", files[3]),
      sprintf("writeLines(format(kendall_tau(1:5, c(1, 3, 2, 5, 4))), '%s')", files[4])),
      files[1])
    rscript <- file.path(R.home("bin"), "Rscript")
    system2(rscript, c("--vanilla", shQuote(files[1])), wait = FALSE, stdout = FALSE,
            stderr = FALSE)
    deadline <- Sys.time() + 60
    while (!file.exists(files[2]) && Sys.time() < deadline) Sys.sleep(0.05)
    expect_true(file.exists(files[2]))
    Sys.sleep(1)  # well inside the call
    pid <- as.integer(readLines(files[2]))
    sent <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
    while (!file.exists(files[4]) && Sys.time() < deadline) Sys.sleep(0.05)
    caught <- readLines(files[3])
    expect_false(identical(caught, "finished"))
    expect_lt(as.numeric(caught) - sent, 0.5)
    expect_identical(readLines(files[4]), format(cor(1:5, c(1, 3, 2, 5, 4), method = "kendall")))
  })
}
