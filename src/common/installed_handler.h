// A (handler, context) pair that a host installs and any thread may call.
#ifndef TARPO_COMMON_INSTALLED_HANDLER_H
#define TARPO_COMMON_INSTALLED_HANDLER_H

#include <atomic>
#include <thread>

namespace tarpo::common {

// Two slots, each with a count of the calls that hold it.  A caller pins the
// current slot (counts itself in, then checks that the slot is still current)
// and calls the pair it holds; an installer writes the other slot, makes it
// current and waits until no caller holds the old one.  So once install()
// returns, the previous pair is never called again, and the host may free its
// context.  Callers take no lock and never wait for each other; installers take
// turns.  A handler that installs a handler of the same kind would wait for
// itself, so it must not.  No allocation anywhere: the pairs live in the slots.
template <class Handler>
class InstalledHandler {
 public:
  // Calls call(handler, context) with the installed pair and returns true, or
  // returns false when no handler is installed.
  template <class Call>
  bool call_installed(Call&& call) noexcept {
    Slot& slot = pin();
    const Handler handler = slot.handler.load();
    if (handler != nullptr) call(handler, slot.context.load());
    slot.callers.fetch_sub(1);
    return handler != nullptr;
  }

  void install(Handler handler, void* context) noexcept {
    while (installing_.test_and_set()) std::this_thread::yield();
    const unsigned old_index = current_.load();
    Slot& old_slot = slots_[old_index];
    Slot& new_slot = slots_[1 - old_index];
    // A caller may still count itself in on the spare slot for an instant
    // before it sees that the slot is not current; it then reads nothing.
    wait_until_unheld(new_slot);
    new_slot.handler.store(handler);
    new_slot.context.store(context);
    current_.store(1 - old_index);
    wait_until_unheld(old_slot);
    installing_.clear();
  }

 private:
  struct Slot {
    std::atomic<Handler> handler{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<unsigned> callers{0};
  };

  Slot& pin() noexcept {
    for (;;) {
      const unsigned index = current_.load();
      Slot& slot = slots_[index];
      slot.callers.fetch_add(1);
      // Sequentially consistent: an installer that switched slots before this
      // check is seen here, one that switches after it waits for this caller.
      if (current_.load() == index) return slot;
      slot.callers.fetch_sub(1);
    }
  }

  static void wait_until_unheld(const Slot& slot) noexcept {
    while (slot.callers.load() != 0) std::this_thread::yield();
  }

  Slot slots_[2];
  std::atomic<unsigned> current_{0};
  std::atomic_flag installing_ = ATOMIC_FLAG_INIT;
};

}  // namespace tarpo::common

#endif  // TARPO_COMMON_INSTALLED_HANDLER_H
