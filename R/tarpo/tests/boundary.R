# The package at the library's boundary: finding the library, failures as R
# errors with the session going on, and the console lines the library writes.
source("helpers.R")

# ---- Failures become R errors of class "tarpo_error"; the session goes on.
failures <- list(
  list(quote(rho_ec(integer(0))), "2D range error: dimension 1"),
  list(quote(rho_ec(c(-1, 0))), "2D range error: dimension 2"),
  list(quote(rho_ec(c(0, 5, 2))), "2D range error: dimension 2"),
  list(quote(rho_ec(integer(23080))), "out of memory"))
for (case in failures) {
  label <- deparse(case[[1]])
  check_error(eval(case[[1]]), case[[2]], paste("failure of", label), class = "tarpo_error")
  # A good call right after the failure works and sees no stale failure.
  check_equal(rho_ec(c(1, 0, 2)), 0.5, paste("good call after", label))
}

# The message keeps the library's exact text, trailing blank and newline included.
e <- error_of(kreg(c(0, 1), c(1, 2), 10, kernel = "box", bandwidth = 1))
check(inherits(e, "tarpo_error"), "zero weight sum is a tarpo_error")
check_text(conditionMessage(e), "Division by zero in the kernel computation.",
           "kernel failure message")
check_text(e$library_message, "Division by zero in the kernel computation. \n",
           "kernel failure, library text")
check(identical(e$call[[1]], as.name("kreg")), "the error names the wrapper's call")

# ---- Library location: the option, then TARPO_LIBRARY, then the build tree.
locate <- tarpo:::locate_library
path <- Sys.getenv("TARPO_LIBRARY")
check(file.exists(path), "the tests run with TARPO_LIBRARY set")
missing_file <- file.path(tempdir(), "no-such-libTarpo.so")
withr_option <- function(value, expr) {
  old <- options(tarpo.library = value)
  on.exit(options(old))
  expr
}
check_equal(withr_option(path, locate()), path, "the option wins")
check_error(withr_option(missing_file, locate()),
            sprintf("option 'tarpo.library' names %s, which does not exist", missing_file),
            "an option naming a missing file is an error")
check_equal(locate(), path, "TARPO_LIBRARY is used without the option")
Sys.setenv(TARPO_LIBRARY = missing_file)
check_error(locate(), sprintf("TARPO_LIBRARY names %s, which does not exist", missing_file),
            "TARPO_LIBRARY naming a missing file is an error")
Sys.unsetenv("TARPO_LIBRARY")
tree <- file.path(tempdir(), "tree")
dir.create(file.path(tree, "build", "sub"), recursive = TRUE)
invisible(file.copy(path, file.path(tree, "build", "libTarpo.so")))
old <- setwd(file.path(tree, "build", "sub"))
check_equal(normalizePath(locate()), normalizePath(file.path(tree, "build", "libTarpo.so")),
            "the build tree is found from a subdirectory")
setwd(tempdir())
if (!any(file.exists(tarpo:::build_tree_candidates()))) {
  e <- error_of(locate())
  check(!is.null(e) && grepl("^cannot find libTarpo.so", conditionMessage(e)),
        "no library anywhere gives an error that says where it looked")
}
setwd(old)
Sys.setenv(TARPO_LIBRARY = path)
check_equal(tarpo_library_path(), normalizePath(path), "the loaded library")
check_error(tarpo_load(missing_file), "'path' must name an existing shared library",
            "tarpo_load refuses a missing file")
# A shared library without the error hook is refused, and the loaded one stays.
maps <- readLines("/proc/self/maps")
libm <- sub("^.* ", "", grep("/libm[.]so", maps, value = TRUE)[1])
check_error(tarpo_load(libm), sprintf("%s is not a Tarpo library: it has no tarpo_set_error_handler",
                                      normalizePath(libm)), "a library without the hook is refused")
check_equal(tarpo_library_path(), normalizePath(path), "the library loaded before stays")
check_error(rho_ec(integer(0)), "2D range error: dimension 1",
            "failures still arrive after a refused load")
old_option <- options(tarpo.library = 3)
check_error(locate(), "option 'tarpo.library' must be a single file path", "a bad option")
options(old_option)
# Every exported routine but error(char*), the destructor of Array_error and main.
check_equal(nrow(tarpo_routines()), 32L, "the routine table holds every routine")

# ---- Console lines on descriptors 1 and 2, seen from a child process.
child <- run_child(c(
  'invisible(empirfunc(c(0.1, 0.2, 0.3), c(0.15, 0.25, 0.35, 0.45)))',
  'invisible(empircop(matrix(1:4, 2)))',
  'invisible(rho_ec(c(1, 0, 2)))',
  'invisible(tau_ec(c(1, 0, 2)))',
  'invisible(kreg(c(0, 1), c(1, 2), 0.5, kernel = 7, bandwidth = 0.25))',
  'invisible(interpcop(c(0, .2, .4, .6, 1), c(0, .2, .4, .6, 1), 0:4, -0.2, 0.5))'))
check_text(child$out, paste0("Total length of the array  4\n", "Total length of the array  2\n",
                             "0.5\n", "0.333333\n", "Bandwidth = 0.25\n"),
           "console lines on standard output")
check_text(child$err, "Problem in I and J: I -1   J 1  ", "grid report on standard error")

# A failure reaches R only as the error: nothing of the library's on either
# descriptor, the uncaught error stops the script the R way, and caught ones
# let it go on.
child <- run_child(c(
  'e <- tryCatch(rho_ec(integer(0)), error = function(e) e)',
  'cat("caught:", conditionMessage(e), "\\n")',
  'invisible(rho_ec(c(0, 1)))',
  'rho_ec(c(0, 5, 2))',
  'cat("not reached\\n")'))
check_text(child$out, "caught: 2D range error: dimension 1 \n1\n", "output around failures")
check(startsWith(child$err, "Error in rho_ec(c(0, 5, 2)) : 2D range error: dimension 2\n") &&
        !grepl("tarpo:", child$err, fixed = TRUE),
      "an uncaught failure is an ordinary R error, and the only text on standard error")
check(child$status != 0, "an uncaught failure ends the script with a failing status")

# Unloading the package restores the library's own report: a library still
# loaded under another name must not call the unloaded bridge.
child <- run_child(c(
  'path <- Sys.getenv("TARPO_LIBRARY")',
  'other <- dyn.load(file.path(dirname(path), ".", basename(path)))',
  'invisible(rho_ec(c(0, 1)))',
  'unloadNamespace("tarpo")',
  'invisible(.C(getNativeSymbolInfo("rho_EC", other), 0, 0, integer(0), 0L, rho = 0))',
  'cat("still running\\n")'))
check_text(child$out, "1\nstill running\n", "session goes on after unloading the package")
check_text(child$err, "tarpo: 2D range error: dimension 1\n", "default report after unloading")

finish()
