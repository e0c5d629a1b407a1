// Where console texts go when no console handler takes them: the process's
// streams in the library (console_streams.cpp), or a host's own output in a
// build that replaces that one unit (the R package's).
#ifndef TARPO_COMMON_CONSOLE_SINK_H
#define TARPO_COMMON_CONSOLE_SINK_H

#include <string>

namespace tarpo::console::sink {

// A whole line on standard output through std::cout, flushed.
void stream_line(const std::string& line);
// A text on standard output through C's stdio, neither ended nor flushed.
void print_text(const char* text);
// A text on standard error.
void error_text(const char* text);
// "tarpo: <message><ending>" on standard error, without allocating.
void failure_line(const char* message, const char* ending) noexcept;

}  // namespace tarpo::console::sink

#endif  // TARPO_COMMON_CONSOLE_SINK_H
