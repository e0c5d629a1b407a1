/*
 * Exercises the chunked loop parallel_for, the option reader in front of it and the status names
 * behind it. The loop hands chunk numbers and a Checkpoint to a body, reports progress through a
 * callback on the calling thread, and ends early when that callback returns nonzero. Exceptions
 * leave the loop on the caller, where guarded_status turns them into a status and, for errors, a
 * message. The progress and stop tests measure real time, so their chunk counts are chosen to keep
 * the loop running long enough.
 */
#include "api/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "api/status_guard.h"
#include "api_test_support.h"
#include "tarpo.h"

namespace {

using tarpo::api::Checkpoint;
using tarpo::api::Run_settings;
using Clock = std::chrono::steady_clock;

TEST(ParallelLoop, RunsEveryChunkOnceForEveryThreadCount) {
  for (std::int64_t threads : {1, 2, 3, 8, 64}) {
    SCOPED_TRACE(threads);
    // Workers increment these concurrently, hence the atomics. Exactly 1 in each slot rules out
    // both skipped and repeated chunks, also when 64 threads share 100 chunks.
    std::vector<std::atomic<int>> runs(100);
    auto body = [&](std::int64_t c, Checkpoint&) { ++runs[c]; };
    tarpo::api::parallel_for(Run_settings{threads, nullptr, nullptr}, 100, body);
    for (auto& r : runs) EXPECT_EQ(r.load(), 1);
  }
}

class ParallelFailure : public tarpo_test::Recorded_messages {};

TEST_F(ParallelFailure, CarriesAWorkersFailureToTheCaller) {
  // The same failing body runs twice: first bare, to see the original exception type arrive at the
  // caller, then inside guarded_status, to see it become a status and one message.
  auto body = [&](std::int64_t c, Checkpoint&) {
    if (c == 37) throw std::bad_alloc();
  };
  EXPECT_THROW(tarpo::api::parallel_for(Run_settings{4, nullptr, nullptr}, 100, body),
               std::bad_alloc);
  const tarpo_status status = tarpo::api::guarded_status([&] {
    tarpo::api::parallel_for(Run_settings{4, nullptr, nullptr}, 100, body);
  });
  EXPECT_EQ(status, TARPO_OUT_OF_MEMORY);
  EXPECT_EQ(messages, std::vector<std::string>{"out of memory"});
}

// The caller's thread id is captured at construction, so the log must be created on the thread
// that calls parallel_for. Fractions end at 1, so the default stop_at of 2 is out of reach.
struct Progress_log {
  std::thread::id caller = std::this_thread::get_id();
  std::vector<double> fractions;
  std::vector<Clock::time_point> times;
  bool off_caller = false;
  double stop_at = 2;  // never
};

// The vectors have no lock; this relies on the callback running only on the caller, which
// off_caller checks. A nonzero return requests the stop.
int log_progress(double fraction, void* context) {
  auto& log = *static_cast<Progress_log*>(context);
  if (std::this_thread::get_id() != log.caller) log.off_caller = true;
  log.fractions.push_back(fraction);
  log.times.push_back(Clock::now());
  return fraction >= log.stop_at ? 1 : 0;
}

// Chunks of 2 ms that checkpoint every 0.1 ms, as the routines' chunks do.
void busy_chunk(std::int64_t, Checkpoint& checkpoint) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(2);
  while (Clock::now() < end) {
    checkpoint();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

TEST(ParallelLoop, ReportsProgressOnTheCallerAtMost100MsApart) {
  for (std::int64_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Progress_log log;
    const Clock::time_point start = Clock::now();
    auto body = busy_chunk;
    // Scaling chunks by threads keeps the run near 200 * 2 ms = 400 ms for either count, long
    // enough for at least three reports under the 100 ms limit.
    tarpo::api::parallel_for(Run_settings{threads, log_progress, &log}, 200 * threads, body);
    ASSERT_GE(log.fractions.size(), 3u);
    EXPECT_FALSE(log.off_caller);
    EXPECT_EQ(log.fractions.back(), 1.0);
    // Starting from the loop's start time puts the wait for the first report under the same limit.
    Clock::time_point previous = start;
    for (std::size_t i = 0; i < log.times.size(); ++i) {
      EXPECT_LT(log.times[i] - previous, std::chrono::milliseconds(100));
      if (i > 0) {
        EXPECT_GE(log.fractions[i], log.fractions[i - 1]);
      }
      previous = log.times[i];
    }
  }
}

TEST(ParallelLoop, StopsWithin100MsOfTheRequest) {
  for (std::int64_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    Progress_log log;
    log.stop_at = 0.3;
    auto body = busy_chunk;
    const tarpo_status status = tarpo::api::guarded_status([&] {
      // At 2 ms a chunk this would take about 600 ms, so a stop at 0.3 leaves most of the work
      // undone and the last fraction below 1.
      tarpo::api::parallel_for(Run_settings{threads, log_progress, &log}, 300 * threads, body);
    });
    const Clock::time_point returned = Clock::now();
    EXPECT_EQ(status, TARPO_STOPPED);
    ASSERT_FALSE(log.times.empty());
    EXPECT_GE(log.fractions.back(), 0.3);
    EXPECT_LT(log.fractions.back(), 1.0);
    // The last logged time is that of the callback that asked to stop, so this is the delay from
    // request to return.
    EXPECT_LT(returned - log.times.back(), std::chrono::milliseconds(100));
  }
}

class RunOptions : public tarpo_test::Recorded_messages {};

TEST_F(RunOptions, RejectsBrokenOptionsByName) {
  struct Case {
    std::int64_t struct_size;
    std::int64_t threads;
    const char* message;
  };
  // Sizes 8 and 5000 fall on either side of the accepted range, and the first case has a valid
  // size so that only the thread count is at fault.
  const Case cases[] = {
      {sizeof(tarpo_run_options), -1, "t: options->threads must be at least 0"},
      {8, 1, "t: options->struct_size must be from 16 to 4096"},
      {5000, 1, "t: options->struct_size must be from 16 to 4096"},
  };
  for (const Case& c : cases) {
    messages.clear();
    tarpo_run_options options{c.struct_size, c.threads, nullptr, nullptr};
    const tarpo_status status =
        tarpo::api::guarded_status([&] { tarpo::api::read_options("t", &options); });
    EXPECT_EQ(status, TARPO_INVALID_ARGUMENT);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
}

TEST_F(RunOptions, ResolvesDefaultsAndEveryCore) {
  EXPECT_EQ(tarpo::api::read_options("t", nullptr).threads, 1);
  tarpo_run_options all = tarpo_test::threads(0);
  EXPECT_EQ(tarpo::api::read_options("t", &all).threads, tarpo::api::available_processors());
  // A host that knows only the first two fields gets no callback.
  tarpo_run_options short_options{16, 3, log_progress, nullptr};
  // The callback is set in the struct but lies beyond the declared 16 bytes, which cover just the
  // two 64-bit integers, so it must be ignored while threads = 3 is honoured.
  const Run_settings s = tarpo::api::read_options("t", &short_options);
  EXPECT_EQ(s.threads, 3);
  EXPECT_EQ(s.progress, nullptr);
  EXPECT_TRUE(messages.empty());
}

TEST(StatusNames, NameEveryStatus) {
  EXPECT_STREQ(tarpo_status_name(TARPO_OK), "TARPO_OK");
  EXPECT_STREQ(tarpo_status_name(TARPO_INVALID_ARGUMENT), "TARPO_INVALID_ARGUMENT");
  EXPECT_STREQ(tarpo_status_name(TARPO_OUT_OF_MEMORY), "TARPO_OUT_OF_MEMORY");
  EXPECT_STREQ(tarpo_status_name(TARPO_STOPPED), "TARPO_STOPPED");
  EXPECT_STREQ(tarpo_status_name(TARPO_INTERNAL_ERROR), "TARPO_INTERNAL_ERROR");
  EXPECT_STREQ(tarpo_status_name(99), "unknown status");
}

}  // namespace
