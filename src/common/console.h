// Every text the library writes on the console, in one place.  With a console
// handler installed, the routines' texts go to it instead, byte for byte.
#ifndef TARPO_COMMON_CONSOLE_H
#define TARPO_COMMON_CONSOLE_H

namespace tarpo::console {

// Stream lines: standard output through std::cout, ended by a newline and a flush.
void total_length(int length);  // "Total length of the array  <length>"
void result(double value);      // "<value>"
void bandwidth(double value);   // "Bandwidth = <value>"

// Print texts: formatted print, no newline, no flush.
void kernel_choice_error();       // " Error in the choice of kernel" on stdout
void grid_problem(int i, int j);  // "Problem in I and J: I <i>   J <j>  " on stderr

// The default failure report, "tarpo: <message>" and a newline (unless the
// message ends with one) on standard error; never to the console handler.
void failure_report(const char* message) noexcept;

}  // namespace tarpo::console

#endif  // TARPO_COMMON_CONSOLE_H
