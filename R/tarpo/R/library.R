# Finding and loading libTarpo, the table of its routines, and the one place
# where a routine is called and its failure turned into an R error.

# The routine table (routine_table, routine_symbols) and the codes are generated
# into symbols.R from the library's export table.

# The loaded library and the native symbols resolved so far (one per host routine).
state <- new.env(parent = emptyenv())
state$path <- NULL
state$dll <- NULL
state$symbols <- list()

# The routine table, for users who want to see what the package calls.
tarpo_routines <- function() routine_table

library_file_name <- "libTarpo.so"

# The build tree: build/libTarpo.so under the working directory or any of its parents.
build_tree_candidates <- function(start = getwd()) {
  found <- character()
  directory <- normalizePath(start, mustWork = FALSE)
  repeat {
    found <- c(found, file.path(directory, "build", library_file_name))
    parent <- dirname(directory)
    if (identical(parent, directory)) break
    directory <- parent
  }
  found
}

# The option tarpo.library, then TARPO_LIBRARY, then the build tree.  A path set
# by the option or the variable is used as given: when it does not exist the
# error says so rather than quietly loading some other copy.
locate_library <- function() {
  option <- getOption("tarpo.library")
  if (!is.null(option)) {
    if (!is.character(option) || length(option) != 1L || is.na(option))
      stop("option 'tarpo.library' must be a single file path", call. = FALSE)
    if (!file.exists(option))
      stop(sprintf("option 'tarpo.library' names %s, which does not exist", option),
           call. = FALSE)
    return(option)
  }
  variable <- Sys.getenv("TARPO_LIBRARY")
  if (nzchar(variable)) {
    if (!file.exists(variable))
      stop(sprintf("TARPO_LIBRARY names %s, which does not exist", variable), call. = FALSE)
    return(variable)
  }
  candidates <- build_tree_candidates()
  hit <- candidates[file.exists(candidates)]
  if (length(hit) == 0L)
    stop(paste0("cannot find ", library_file_name,
                ": set options(tarpo.library = \"/path/to/", library_file_name,
                "\") or the environment variable TARPO_LIBRARY; looked in:\n  ",
                paste(candidates, collapse = "\n  ")), call. = FALSE)
  hit[[1L]]
}

# Load libTarpo (from `path`, or from where locate_library() finds it) and install
# the bridge's error handler in it.  Returns the path, invisibly.
tarpo_load <- function(path = NULL) {
  if (is.null(path)) path <- locate_library()
  if (!is.character(path) || length(path) != 1L || is.na(path) || !file.exists(path))
    stop("'path' must name an existing shared library", call. = FALSE)
  path <- normalizePath(path)
  if (identical(path, state$path)) return(invisible(path))
  dll <- dyn.load(path, local = TRUE, now = TRUE)
  # The bridge moves its handler to the new library only once it has found the
  # hook there; until then the library loaded before stays in use.
  attached <- .C(C_tarpo_r_attach, path = path, status = 0L)$status
  if (attached != 0L) {
    dyn.unload(path)
    stop(sprintf("%s is not a Tarpo library: it has no tarpo_set_error_handler", path),
         call. = FALSE)
  }
  previous <- state$path
  state$path <- path
  state$dll <- dll
  state$symbols <- list()
  if (!is.null(previous)) dyn.unload(previous)
  invisible(path)
}

# Restore the library's own failure report and unload it.
tarpo_unload <- function() {
  if (is.null(state$path)) return(invisible(NULL))
  .C(C_tarpo_r_detach)
  dyn.unload(state$path)
  state$path <- NULL
  state$dll <- NULL
  state$symbols <- list()
  invisible(NULL)
}

# The path of the loaded library (loading it first if needed).
tarpo_library_path <- function() {
  ensure_loaded()
  state$path
}

ensure_loaded <- function() {
  if (is.null(state$path)) tarpo_load()
}

# The native symbol of a host routine, resolved once per loaded library.
host_symbol <- function(routine) {
  ensure_loaded()
  symbol <- state$symbols[[routine]]
  if (is.null(symbol)) {
    symbol <- tryCatch(getNativeSymbolInfo(routine_symbols[[routine]], PACKAGE = state$dll),
                       error = function(e) NULL)
    if (is.null(symbol)) missing_symbol(routine)
    state$symbols[[routine]] <- symbol
  }
  symbol
}

# A failure of the library as an R condition: the message is the library's text
# without its trailing white space (the kernel message ends in " \n"); the text
# exactly as the library gave it is kept in `library_message`.
tarpo_error <- function(text, call) {
  structure(class = c("tarpo_error", "error", "condition"),
            list(message = sub("[[:space:]]+$", "", text), library_message = text,
                 call = call))
}

# Room for the text of a failure; the bridge's buffer holds no more.
failure_text_room <- strrep(" ", 511L)

raise_recorded_failure <- function(call) {
  if (.C(C_tarpo_r_failure_pending, pending = 0L)$pending == 0L) return(invisible())
  taken <- .C(C_tarpo_r_take_failure, recorded = 0L, text = failure_text_room)
  stop(tarpo_error(taken$text, call))
}

# Calls a host routine with .C and raises its failure, if any, as an R error of
# class "tarpo_error" attributed to the wrapper that called it (or to `.call`).
# Every argument must already have its storage mode and its full length.
call_host <- function(routine, ..., .call = NULL) {
  if (is.null(.call)) .call <- sys.call(-1L)
  symbol <- host_symbol(routine)
  .C(C_tarpo_r_clear_failure)
  result <- .C(symbol, ..., NAOK = TRUE)
  raise_recorded_failure(.call)
  result
}

# Calls a value routine over its named arguments, which are doubles of length 1
# or of their common length.
call_value <- function(routine, arguments) {
  ensure_loaded()
  arity <- length(arguments)
  arguments <- recycled(arguments)
  n <- length(arguments[[1L]])
  result <- .C(C_tarpo_r_value, symbol = routine_symbols[[routine]], arity = arity, n = n,
               a = arguments[[1L]], b = if (arity >= 2L) arguments[[2L]] else 0,
               c = if (arity >= 3L) arguments[[3L]] else 0, out = double(n), NAOK = TRUE)
  if (result$n < 0L) missing_symbol(routine)
  result$out
}

missing_symbol <- function(routine) {
  stop(sprintf("%s has no symbol %s (routine %s)", state$path, routine_symbols[[routine]],
               routine), call. = FALSE)
}

.onUnload <- function(libpath) {
  tarpo_unload()
  library.dynam.unload("tarpo", libpath)
}
