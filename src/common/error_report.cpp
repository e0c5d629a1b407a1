#include "common/boundary.h"
#include "common/console.h"
#include "common/installed_handler.h"
#include "tarpo.h"

namespace tarpo::common {
namespace {

// The installed error handler: with the console handler, the library's only
// process-wide state.
InstalledHandler<tarpo_error_handler> error_handler;

}  // namespace

void report_failure(const char* message) noexcept {
  const bool handled = error_handler.call_installed(
      [message](tarpo_error_handler handler, void* context) { handler(message, context); });
  if (!handled) console::failure_report(message);
}

}  // namespace tarpo::common

extern "C" void tarpo_set_error_handler(tarpo_error_handler handler, void* context) {
  tarpo::common::error_handler.install(handler, context);
}
