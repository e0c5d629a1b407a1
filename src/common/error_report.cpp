#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/boundary.h"
#include "tarpo.h"

namespace tarpo::common {
namespace {

// The installed (handler, context) pair: the library's only process-wide state.
// A sequence lock keeps the two words consistent without allocating: a writer
// makes the sequence odd while it stores, and a reader retries when the
// sequence was odd or moved while it read.  All accesses are atomic.
std::atomic<unsigned> handler_sequence{0};
std::atomic<tarpo_error_handler> installed_handler{nullptr};
std::atomic<void*> installed_context{nullptr};

struct InstalledHandler {
  tarpo_error_handler handler;
  void* context;
};

InstalledHandler load_installed_handler() {
  for (;;) {
    const unsigned before = handler_sequence.load();
    if ((before & 1U) != 0) continue;  // a writer is between its two stores
    const InstalledHandler seen{installed_handler.load(), installed_context.load()};
    if (handler_sequence.load() == before) return seen;
  }
}

void report_on_stderr(const char* message) {
  const std::size_t length = std::strlen(message);
  const bool has_newline = length > 0 && message[length - 1] == '\n';
  std::fprintf(stderr, "tarpo: %s%s", message, has_newline ? "" : "\n");
}

}  // namespace

void report_failure(const char* message) noexcept {
  const InstalledHandler installed = load_installed_handler();
  if (installed.handler != nullptr) {
    installed.handler(message, installed.context);
  } else {
    report_on_stderr(message);
  }
}

}  // namespace tarpo::common

extern "C" void tarpo_set_error_handler(tarpo_error_handler handler, void* context) {
  using namespace tarpo::common;
  unsigned sequence = handler_sequence.load();
  // Writers take turns: only the one that turns an even sequence odd may store.
  for (;;) {
    if ((sequence & 1U) != 0) {
      sequence = handler_sequence.load();
    } else if (handler_sequence.compare_exchange_weak(sequence, sequence + 1)) {
      break;
    }
  }
  installed_handler.store(handler);
  installed_context.store(context);
  handler_sequence.store(sequence + 2);
}
