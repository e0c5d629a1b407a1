// A deterministic parallel loop over fixed chunks of work, with progress and
// stop requests.  Chunk bounds are chosen by the routine, never from the thread
// count, and each chunk writes its own results, so every thread count gives
// the same bits.
#ifndef TARPO_API_PARALLEL_H
#define TARPO_API_PARALLEL_H

#include <atomic>
#include <chrono>
#include <cstdint>

#include "tarpo.h"

namespace tarpo::api {

// The run options after their rules were checked, with the thread count resolved.
struct Run_settings {
  std::int64_t threads;  // at least 1
  tarpo_progress progress;
  void* progress_context;
  // A routine of several loops reports each as its share of the whole: this
  // loop's fractions run from progress_start to progress_start + progress_span.
  double progress_start = 0;
  double progress_span = 1;
};

// Checks the options of `routine` and resolves them (NULL: the defaults).
Run_settings read_options(const char* routine, const tarpo_run_options* options);

// The processors the process may run on, at least 1.
std::int64_t available_processors() noexcept;

class Loop_state;

// Handed to every chunk: long chunks call it every few milliseconds of work.
// It throws Stopped once a stop was asked for, and on the caller's thread it
// reports progress when it is due.
class Checkpoint {
 public:
  Checkpoint(Loop_state& state, bool on_caller) noexcept : state_(state), on_caller_(on_caller) {}
  void operator()();

 private:
  Loop_state& state_;
  bool on_caller_;
};

using Chunk_function = void (*)(void* body, std::int64_t chunk, Checkpoint& checkpoint);

// Runs chunk(body, c, checkpoint) for every c in [0, chunks) on up to
// settings.threads threads, the caller's among them.  The first exception of
// any chunk ends the loop and is rethrown here once every thread has ended.
void run_chunks(const Run_settings& settings, std::int64_t chunks, Chunk_function chunk,
                void* body);

// The same for a callable body(std::int64_t chunk, Checkpoint&).
template <class Body>
void parallel_for(const Run_settings& settings, std::int64_t chunks, Body& body) {
  run_chunks(
      settings, chunks,
      [](void* b, std::int64_t c, Checkpoint& checkpoint) {
        (*static_cast<Body*>(b))(c, checkpoint);
      },
      &body);
}

// How many chunks of `size` elements cover `count` elements.
inline std::int64_t chunk_count(std::int64_t count, std::int64_t size) {
  return count / size + (count % size != 0 ? 1 : 0);
}

}  // namespace tarpo::api

#endif  // TARPO_API_PARALLEL_H
