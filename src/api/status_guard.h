// The one guard between a tarpo_* routine and its host: every failure becomes a
// status, and its text goes to the installed error handler.
#ifndef TARPO_API_STATUS_GUARD_H
#define TARPO_API_STATUS_GUARD_H

#include <cstdint>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "common/array_error.h"
#include "common/messages.h"
#include "tarpo.h"

namespace tarpo::common {
void report_failure(const char* message) noexcept;
}

namespace tarpo::api {

inline constexpr const char* kNoThread = "a thread could not be started";

// An argument that broke its rule.  The text lives in the object, so that
// reporting it needs no allocation.
class Invalid_argument {
 public:
  Invalid_argument(const char* routine, const char* argument, const char* rule) noexcept;
  const char* message() const noexcept { return text_; }

 private:
  char text_[256];
};

// Thrown at a checkpoint once a stop was asked for; carries no text.
struct Stopped {};

[[noreturn]] inline void invalid(const char* routine, const char* argument, const char* rule) {
  throw Invalid_argument(routine, argument, rule);
}

// Arrays may be NULL only when they hold nothing.
inline void require_array(const char* routine, const char* argument, const void* array,
                          std::int64_t count) {
  if (array == nullptr && count > 0) invalid(routine, argument, "must not be NULL");
}

inline void require_count(const char* routine, const char* argument, std::int64_t count) {
  if (count < 0) invalid(routine, argument, "must be at least 0");
}

template <class Body>
tarpo_status guarded_status(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return TARPO_OK;
  } catch (const Invalid_argument& failure) {
    common::report_failure(failure.message());
    return TARPO_INVALID_ARGUMENT;
  } catch (const Stopped&) {
    return TARPO_STOPPED;
  } catch (const std::bad_alloc&) {
    common::report_failure(common::messages::kOutOfMemory);
    return TARPO_OUT_OF_MEMORY;
  } catch (const std::system_error&) {
    // Only starting a thread raises it here: the process is out of resources.
    common::report_failure(kNoThread);
    return TARPO_OUT_OF_MEMORY;
  } catch (const Array_error& failure) {
    common::report_failure(failure.message().c_str());
    return TARPO_INTERNAL_ERROR;
  } catch (...) {
    common::report_failure(common::messages::kInternalFailure);
    return TARPO_INTERNAL_ERROR;
  }
}

}  // namespace tarpo::api

#endif  // TARPO_API_STATUS_GUARD_H
