// The package's console sink, in place of the library's process streams: the
// same texts, byte for byte, through R's own output (Rprintf for standard
// output, REprintf for standard error), so that sink(), capture.output() and
// the R console see them and the library never writes to the process's
// streams.  The host routines write only on the caller's thread, which in R is
// the main thread: the only thread on which R's output may be used.
#include <R_ext/Print.h>

#include <string>

#include "common/console_sink.h"

namespace tarpo::console::sink {

void stream_line(const std::string& line) { Rprintf("%s", line.c_str()); }
void print_text(const char* text) { Rprintf("%s", text); }
void error_text(const char* text) { REprintf("%s", text); }

// Reached only when no error handler is installed; the package installs one
// at load, so this is a fallback for the window before it.
void failure_line(const char* message, const char* ending) noexcept {
  REprintf("tarpo: %s%s", message, ending);
}

}  // namespace tarpo::console::sink
