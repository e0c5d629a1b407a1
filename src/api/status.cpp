// The status names and the text of an invalid argument.
#include <cstdio>

#include "api/status_guard.h"
#include "tarpo.h"

namespace tarpo::api {

Invalid_argument::Invalid_argument(const char* routine, const char* argument,
                                   const char* rule) noexcept {
  std::snprintf(text_, sizeof text_, "%s: %s %s", routine, argument, rule);
}

}  // namespace tarpo::api

extern "C" const char* tarpo_status_name(int status) {
  switch (status) {
    case TARPO_OK:
      return "TARPO_OK";
    case TARPO_INVALID_ARGUMENT:
      return "TARPO_INVALID_ARGUMENT";
    case TARPO_OUT_OF_MEMORY:
      return "TARPO_OUT_OF_MEMORY";
    case TARPO_STOPPED:
      return "TARPO_STOPPED";
    case TARPO_INTERNAL_ERROR:
      return "TARPO_INTERNAL_ERROR";
  }
  return "unknown status";
}
