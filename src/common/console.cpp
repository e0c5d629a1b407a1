#include "common/console.h"

#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "common/console_sink.h"
#include "common/installed_handler.h"
#include "tarpo.h"

namespace tarpo::console {
namespace {

common::InstalledHandler<tarpo_console_handler> console_handler;

// Hands the text to the console handler; false when none is installed.
bool to_handler(const char* text, int stream) noexcept {
  return console_handler.call_installed(
      [=](tarpo_console_handler handler, void* context) { handler(text, stream, context); });
}

// Numbers are formatted by a fresh stream so that they always come out in the
// default notation (six significant digits, "C" locale), whatever a host may
// have done to std::cout's flags.
template <class Value>
void stream_line(const char* label, Value value) {
  std::ostringstream text;
  // A stream swallows a failed allocation and leaves the text cut short; let it
  // raise instead, so that the call reports "out of memory" and no torn line
  // reaches the console.
  text.exceptions(std::ios::badbit | std::ios::failbit);
  text.imbue(std::locale::classic());
  text << label << value << '\n';
  const std::string line = text.str();
  if (to_handler(line.c_str(), 1)) return;
  sink::stream_line(line);
}

}  // namespace

void total_length(int length) { stream_line("Total length of the array  ", length); }
void result(double value) { stream_line("", value); }
void bandwidth(double value) { stream_line("Bandwidth = ", value); }

void kernel_choice_error() {
  static constexpr char kText[] = " Error in the choice of kernel";
  if (to_handler(kText, 1)) return;
  sink::print_text(kText);
}

void grid_problem(int i, int j) {
  static constexpr char kFormat[] = "Problem in I and J: I %d   J %d  ";
  char text[sizeof kFormat + 2 * 11];  // room for two ints in decimal
  std::snprintf(text, sizeof text, kFormat, i, j);
  if (to_handler(text, 2)) return;
  sink::error_text(text);
}

void failure_report(const char* message) noexcept {
  const std::size_t length = std::strlen(message);
  const bool has_newline = length > 0 && message[length - 1] == '\n';
  sink::failure_line(message, has_newline ? "" : "\n");
}

}  // namespace tarpo::console

extern "C" void tarpo_set_console_handler(tarpo_console_handler handler, void* context) {
  tarpo::console::console_handler.install(handler, context);
}
