#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/boundary.h"
#include "tarpo.h"

namespace tarpo::frame {
namespace {

// One installed (handler, context) pair.  Installed pairs are never changed or
// freed while the process runs, so a reader that loaded the pointer can always
// use it; each keeps the pair it replaced reachable through `previous`.
struct HandlerSlot {
  tarpo_error_handler handler;
  void* context;
  const HandlerSlot* previous;
};

// The library's only process-wide state.
std::atomic<const HandlerSlot*> installed_handler{nullptr};

void report_on_stderr(const char* message) {
  const std::size_t length = std::strlen(message);
  const bool has_newline = length > 0 && message[length - 1] == '\n';
  std::fprintf(stderr, "tarpo: %s%s", message, has_newline ? "" : "\n");
}

}  // namespace

void report_failure(const char* message) noexcept {
  const HandlerSlot* slot = installed_handler.load(std::memory_order_acquire);
  if (slot != nullptr && slot->handler != nullptr) {
    slot->handler(message, slot->context);
  } else {
    report_on_stderr(message);
  }
}

}  // namespace tarpo::frame

extern "C" void tarpo_set_error_handler(tarpo_error_handler handler, void* context) {
  using tarpo::frame::HandlerSlot;
  using tarpo::frame::installed_handler;
  const HandlerSlot* current = installed_handler.load(std::memory_order_acquire);
  if (handler == nullptr && (current == nullptr || current->handler == nullptr)) return;
  auto* slot = new (std::nothrow) HandlerSlot{handler, context, current};
  if (slot == nullptr) return;  // no memory: the previous setting stays
  while (!installed_handler.compare_exchange_weak(current, slot, std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
    slot->previous = current;
  }
}
