#include "common/console.h"

#include <poll.h>
#include <pthread.h>
#include <stdio_ext.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

#include "common/installed_handler.h"
#include "tarpo.h"

namespace tarpo::console {
namespace {

common::InstalledHandler<tarpo_console_handler> console_handler;

// Hands the text to the console handler; false when none is installed.
bool to_handler(const char* text, int stream) noexcept {
  return console_handler.call_installed(
      [=](tarpo_console_handler handler, void* context) { handler(text, stream, context); });
}

// A stream whose reader has gone raises SIGPIPE on every write, and its default
// action ends the process.  While one of these lives, SIGPIPE is blocked on
// the calling thread, so a failed write costs the text and sets EPIPE instead;
// the signal it left pending is consumed (unless one was pending already) and
// the thread's mask restored.  errno is kept for the host.
class PipeSignalHeld {
 public:
  PipeSignalHeld() noexcept : saved_errno_(errno) {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &saved_mask_) == 0;
    was_pending_ = blocked_ && pending();
  }
  ~PipeSignalHeld() {
    if (blocked_) {
      if (!was_pending_ && pending()) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
      }
      pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    }
    errno = saved_errno_;
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  static bool pending() noexcept {
    sigset_t set;
    return sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
  }
  sigset_t pipe_;
  sigset_t saved_mask_;
  int saved_errno_;
  bool blocked_ = false;
  bool was_pending_ = false;
};

// Text that could not be written to a stream without a reader stays in the
// standard output buffer, and the next flush (at the latest the one at exit)
// would raise SIGPIPE again, outside any guard.  It can never be delivered, so
// it is dropped, and the stream's error indicator is left as it was.
void drop_undeliverable(int error_before_write) {
  __fpurge(stdout);
  if (error_before_write == 0) std::clearerr(stdout);
}

// A pipe or socket whose reader has gone reports an error condition on poll.
bool reader_gone(int descriptor) {
  pollfd watched{descriptor, POLLOUT, 0};
  return poll(&watched, 1, 0) == 1 && (watched.revents & POLLERR) != 0;
}

// Numbers are formatted by a fresh stream so that they always come out in the
// default notation (six significant digits, "C" locale), whatever a host may
// have done to std::cout's flags.
template <class Value>
void stream_line(const char* label, Value value) {
  std::ostringstream text;
  // A stream swallows a failed allocation and leaves the text cut short; let it
  // raise instead, so that the call reports "out of memory" and no torn line
  // reaches the console.
  text.exceptions(std::ios::badbit | std::ios::failbit);
  text.imbue(std::locale::classic());
  text << label << value << '\n';
  const std::string line = text.str();
  if (to_handler(line.c_str(), 1)) return;
  const PipeSignalHeld held;
  const std::ios::iostate state = std::cout.rdstate();
  const int error_before = std::ferror(stdout);
  errno = 0;
  std::cout << line << std::flush;
  if (std::cout.rdstate() != state && errno == EPIPE) {
    drop_undeliverable(error_before);
    std::cout.clear(state);
  }
}

}  // namespace

void total_length(int length) { stream_line("Total length of the array  ", length); }
void result(double value) { stream_line("", value); }
void bandwidth(double value) { stream_line("Bandwidth = ", value); }

void kernel_choice_error() {
  static constexpr char kText[] = " Error in the choice of kernel";
  if (to_handler(kText, 1)) return;
  const PipeSignalHeld held;
  const int error_before = std::ferror(stdout);
  std::printf("%s", kText);
  // The text waits in the buffer for a later flush, which a stream without a
  // reader would answer with SIGPIPE.
  if (reader_gone(fileno(stdout))) drop_undeliverable(error_before);
}

void grid_problem(int i, int j) {
  static constexpr char kFormat[] = "Problem in I and J: I %d   J %d  ";
  char text[sizeof kFormat + 2 * 11];  // room for two ints in decimal
  std::snprintf(text, sizeof text, kFormat, i, j);
  if (to_handler(text, 2)) return;
  const PipeSignalHeld held;
  std::fputs(text, stderr);
}

void failure_report(const char* message) noexcept {
  const std::size_t length = std::strlen(message);
  const bool has_newline = length > 0 && message[length - 1] == '\n';
  const PipeSignalHeld held;
  std::fprintf(stderr, "tarpo: %s%s", message, has_newline ? "" : "\n");
}

}  // namespace tarpo::console

extern "C" void tarpo_set_console_handler(tarpo_console_handler handler, void* context) {
  tarpo::console::console_handler.install(handler, context);
}
