// The failure carrier of the library and the function that raises it.
#ifndef TARPO_COMMON_ARRAY_ERROR_H
#define TARPO_COMMON_ARRAY_ERROR_H

#include <string>

#include "tarpo.h"

// Exported with its type information so that the exception keeps one identity
// across every object file and the host's runtime.
class TARPO_API Array_error {
 public:
  explicit Array_error(const char* text) : message_(text) {}
  ~Array_error();

  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Raises an Array_error carrying a copy of `text`; never returns.
[[noreturn]] TARPO_API void error(char* text);

namespace tarpo::common {

// The library's texts are literals; `error` keeps its historical char* signature.
[[noreturn]] inline void fail(const char* text) { error(const_cast<char*>(text)); }

}  // namespace tarpo::common

#endif  // TARPO_COMMON_ARRAY_ERROR_H
