#include "common/console.h"

#include <cstdio>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

namespace tarpo::console {
namespace {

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
  std::cout << text.str() << std::flush;
}

}  // namespace

void total_length(int length) { stream_line("Total length of the array  ", length); }
void result(double value) { stream_line("", value); }
void bandwidth(double value) { stream_line("Bandwidth = ", value); }

void kernel_choice_error() { std::printf(" Error in the choice of kernel"); }
void grid_problem(int i, int j) { std::fprintf(stderr, "Problem in I and J: I %d   J %d  ", i, j); }

}  // namespace tarpo::console
