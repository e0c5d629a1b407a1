# The one place where the package calls its compiled code and turns a failure
# of the library into an R condition.

# The routine table of symbols.R, for users who want to see what the package
# wraps.
tarpo_routines <- function() routine_table

# A condition of class "tarpo_error".  `argument` names the offending argument
# when the package rejected one; `library_message` is the library's text as it
# gave it, when it came from the library.
tarpo_error <- function(message, call = NULL, argument = NULL, library_message = NULL) {
  structure(class = c("tarpo_error", "error", "condition"),
            list(message = message, call = call, argument = argument,
                 library_message = library_message))
}

# A failure the library recorded, as a condition attributed to `call`; its
# message is the library's text without trailing white space (the kernel
# message ends in " \n").
raise_recorded_failure <- function(call) {
  text <- .Call(C_tarpo_r_take_failure)
  if (is.null(text)) return(invisible())
  stop(tarpo_error(sub("[[:space:]]+$", "", text), call, library_message = text))
}

# Calls a host routine (a registered .C routine object) and raises its failure,
# if any, attributed to the wrapper that called it (or to `.call`).  Every
# argument must already have its storage mode and its full length.
call_host <- function(routine, ..., .call = NULL) {
  if (is.null(.call)) .call <- sys.call(-1L)
  .Call(C_tarpo_r_clear_failure)
  # Through do.call: `routine` is one of the registered routine objects.
  result <- do.call(.C, c(list(routine), list(...), NAOK = TRUE))
  errors <- .Call(C_tarpo_r_take_console_errors)
  if (!is.null(errors)) message(errors)
  raise_recorded_failure(.call)
  result
}

# The number of threads of the routines without a `threads` argument:
# getOption("tarpo.threads"), else every core the process may run on (0 asks
# the library for its CPU affinity).
default_threads <- function() threads_argument(getOption("tarpo.threads", 0L))

threads_argument <- function(threads) {
  if (!is_plain_numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads < 0 || threads != round(threads))
    stop_argument("threads", "must be a single whole number, 0 (every core) or more")
  as.double(threads)
}

# TARPO_STOPPED: the progress callback saw an interrupt and stopped the work.
status_stopped <- 3L

# Unpacks list(value, status, interrupted) from a workload routine: the value,
# or the interrupt the user asked for, or an R error with the library's message.
api_value <- function(outcome, call) {
  if (outcome[[2L]] == 0L) return(outcome[[1L]])
  if (outcome[[3L]] || outcome[[2L]] == status_stopped) signal_interrupt()
  text <- .Call(C_tarpo_r_take_failure)
  if (is.null(text)) text <- sprintf("the library returned status %d", outcome[[2L]])
  stop(tarpo_error(sub("[[:space:]]+$", "", text), call, library_message = text))
}

# The interrupt the call caught on R's thread, delivered now that the library
# has stopped: handlers for "interrupt" conditions see it, and otherwise R
# returns to the top level, as for Ctrl-C anywhere else.
signal_interrupt <- function() {
  condition <- structure(class = c("interrupt", "condition"), list(message = "", call = NULL))
  signalCondition(condition)
  invokeRestart("abort")
}

# Progress bars for long calls by default only where someone watches.
.onLoad <- function(libname, pkgname) {
  if (is.null(getOption("tarpo.progress"))) options(tarpo.progress = interactive())
}
