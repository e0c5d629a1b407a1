// The one guard between an exported host routine and its host.
#ifndef TARPO_COMMON_BOUNDARY_H
#define TARPO_COMMON_BOUNDARY_H

#include <exception>
#include <new>
#include <utility>

#include "common/array_error.h"
#include "common/messages.h"

namespace tarpo::common {

// Hands a failure's text to the installed handler, or to standard error.
void report_failure(const char* message) noexcept;

// Runs the body of a host routine.  Nothing inside the library catches: every
// failure unwinds to here, scratch storage is released by its destructors on the
// way, and the host gets the text and a normal return.
template <class Body>
void guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const Array_error& failure) {
    report_failure(failure.message().c_str());
  } catch (const std::bad_alloc&) {
    report_failure(messages::kOutOfMemory);
  } catch (...) {
    report_failure(messages::kInternalFailure);
  }
}

}  // namespace tarpo::common

#endif  // TARPO_COMMON_BOUNDARY_H
