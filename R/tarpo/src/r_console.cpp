// The package's build of the library's console: the same texts, byte for byte,
// through R's own output (Rprintf for standard output, REprintf for standard
// error), so that sink(), capture.output() and the R console see them and the
// library never writes to the process's streams.  A console handler installed
// through tarpo_set_console_handler still takes precedence, as in the library.
//
// The host routines write only on the caller's thread, which in R is the
// main thread: the only thread on which R's output may be used.
#include <R_ext/Print.h>

#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "common/console.h"
#include "common/installed_handler.h"
#include "tarpo.h"

namespace tarpo::console {
namespace {

common::InstalledHandler<tarpo_console_handler> console_handler;

void write(const char* text, int stream) noexcept {
  const bool handled = console_handler.call_installed(
      [=](tarpo_console_handler handler, void* context) { handler(text, stream, context); });
  if (handled) return;
  if (stream == TARPO_CONSOLE_STDERR)
    REprintf("%s", text);
  else
    Rprintf("%s", text);
}

// The library's formatting: a fresh stream in the "C" locale, six significant
// digits, whatever the host did to any other stream.
template <class Value>
void stream_line(const char* label, Value value) {
  std::ostringstream text;
  text.exceptions(std::ios::badbit | std::ios::failbit);
  text.imbue(std::locale::classic());
  text << label << value << '\n';
  write(text.str().c_str(), TARPO_CONSOLE_STDOUT);
}

}  // namespace

void total_length(int length) { stream_line("Total length of the array  ", length); }
void result(double value) { stream_line("", value); }
void bandwidth(double value) { stream_line("Bandwidth = ", value); }

void kernel_choice_error() { write(" Error in the choice of kernel", TARPO_CONSOLE_STDOUT); }

void grid_problem(int i, int j) {
  static constexpr char kFormat[] = "Problem in I and J: I %d   J %d  ";
  char text[sizeof kFormat + 2 * 11];  // room for two ints in decimal
  std::snprintf(text, sizeof text, kFormat, i, j);
  write(text, TARPO_CONSOLE_STDERR);
}

// Reached only when no error handler is installed; the package installs one
// at load, so this is a fallback for the window before it.
void failure_report(const char* message) noexcept {
  const std::size_t length = std::strlen(message);
  const bool has_newline = length > 0 && message[length - 1] == '\n';
  REprintf("tarpo: %s%s", message, has_newline ? "" : "\n");
}

}  // namespace tarpo::console

extern "C" void tarpo_set_console_handler(tarpo_console_handler handler, void* context) {
  tarpo::console::console_handler.install(handler, context);
}
