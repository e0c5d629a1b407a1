// The console sink of the library: the process's standard streams.  A closed
// pipe on either costs the text, never the process.
#include <poll.h>
#include <pthread.h>
#include <stdio_ext.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

#include "common/console_sink.h"

namespace tarpo::console::sink {
namespace {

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

}  // namespace

void stream_line(const std::string& line) {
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

void print_text(const char* text) {
  const PipeSignalHeld held;
  const int error_before = std::ferror(stdout);
  std::printf("%s", text);
  // The text waits in the buffer for a later flush, which a stream without a
  // reader would answer with SIGPIPE.
  if (reader_gone(fileno(stdout))) drop_undeliverable(error_before);
}

void error_text(const char* text) {
  const PipeSignalHeld held;
  std::fputs(text, stderr);
}

void failure_line(const char* message, const char* ending) noexcept {
  const PipeSignalHeld held;
  std::fprintf(stderr, "tarpo: %s%s", message, ending);
}

}  // namespace tarpo::console::sink
