#include "api/parallel.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "api/status_guard.h"

namespace tarpo::api {

using Clock = std::chrono::steady_clock;

// Half the promised interval, so that a chunk running between two checkpoints
// has the other half.
constexpr Clock::duration kReportInterval = std::chrono::milliseconds(50);
constexpr Clock::duration kWaitSlice = std::chrono::milliseconds(10);

class Loop_state {
 public:
  Loop_state(const Run_settings& settings, std::int64_t chunk_total)
      : chunks(chunk_total),
        progress(settings.progress),
        progress_context(settings.progress_context),
        progress_start(settings.progress_start),
        progress_span(settings.progress_span),
        next_report(Clock::now() + kReportInterval) {}

  // Caller's thread only.  Returns false once the host asked to stop.
  bool report_if_due() {
    if (progress == nullptr) return true;
    const Clock::time_point now = Clock::now();
    if (now < next_report) return true;
    next_report = now + kReportInterval;
    const double fraction = progress_start + progress_span * static_cast<double>(done.load()) /
                                                 static_cast<double>(chunks);
    if (progress(fraction, progress_context) != 0) {
      stop.store(true);
      return false;
    }
    return true;
  }

  void record(std::exception_ptr error) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = std::move(error);
    stop.store(true);
  }

  const std::int64_t chunks;
  const tarpo_progress progress;
  void* const progress_context;
  const double progress_start;
  const double progress_span;
  Clock::time_point next_report;
  std::atomic<std::int64_t> next{0};
  std::atomic<std::int64_t> done{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished_changed;
  std::size_t finished = 0;  // workers that have left their loop
  std::exception_ptr failure;
};

void Checkpoint::operator()() {
  if (state_.stop.load(std::memory_order_relaxed)) throw Stopped{};
  if (on_caller_ && !state_.report_if_due()) throw Stopped{};
}

namespace {

void work(Loop_state& state, bool on_caller, Chunk_function chunk, void* body) {
  Checkpoint checkpoint(state, on_caller);
  for (;;) {
    checkpoint();
    const std::int64_t c = state.next.fetch_add(1);
    if (c >= state.chunks) return;
    chunk(body, c, checkpoint);
    state.done.fetch_add(1);
  }
}

// Each thread's share ends here, so that the first failure of any thread,
// the caller's included, reaches the caller after every thread has ended.
void work_carrying(Loop_state& state, bool on_caller, Chunk_function chunk, void* body) noexcept {
  try {
    work(state, on_caller, chunk, body);
  } catch (...) {
    state.record(std::current_exception());
  }
}

// Ends and joins the workers on every path, also when starting one failed.
struct Joiner {
  Loop_state& state;
  std::vector<std::thread>& threads;
  ~Joiner() {
    state.stop.store(true);
    for (std::thread& t : threads) t.join();
  }
};

}  // namespace

std::int64_t available_processors() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

Run_settings read_options(const char* routine, const tarpo_run_options* options) {
  Run_settings settings{1, nullptr, nullptr, 0, 1};
  if (options == nullptr) return settings;
  constexpr std::int64_t kIntegerFields = 2 * sizeof(std::int64_t);
  if (options->struct_size < kIntegerFields || options->struct_size > 4096) {
    invalid(routine, "options->struct_size", "must be from 16 to 4096");
  }
  if (options->threads < 0) invalid(routine, "options->threads", "must be at least 0");
  settings.threads = options->threads == 0 ? available_processors() : options->threads;
  const auto size = static_cast<std::size_t>(options->struct_size);
  if (size >= offsetof(tarpo_run_options, progress_context) + sizeof(void*)) {
    settings.progress = options->progress;
    settings.progress_context = options->progress_context;
  }
  return settings;
}

void run_chunks(const Run_settings& settings, std::int64_t chunks, Chunk_function chunk,
                void* body) {
  if (chunks <= 0) return;
  Loop_state state(settings, chunks);
  const std::int64_t workers = std::min(settings.threads, chunks) - 1;
  bool stopped = false;
  {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    const Joiner joiner{state, threads};
    for (std::int64_t i = 0; i < workers; ++i) {
      threads.emplace_back([&state, chunk, body] {
        work_carrying(state, false, chunk, body);
        const std::lock_guard<std::mutex> lock(state.mutex);
        ++state.finished;
        state.finished_changed.notify_all();
      });
    }
    work_carrying(state, true, chunk, body);
    for (;;) {
      std::unique_lock<std::mutex> lock(state.mutex);
      if (state.finished == threads.size()) break;
      state.finished_changed.wait_for(lock, kWaitSlice);
      lock.unlock();
      state.report_if_due();
    }
    stopped = state.stop.load();
  }
  if (state.failure) std::rethrow_exception(state.failure);
  if (stopped) throw Stopped{};
  if (settings.progress != nullptr && settings.progress_start + settings.progress_span >= 1) {
    settings.progress(1.0, settings.progress_context);
  }
}

}  // namespace tarpo::api
