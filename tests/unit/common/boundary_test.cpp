#include "common/boundary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/array2d.h"
#include "tarpo.h"

namespace {

struct Recorder {
  std::vector<std::string> messages;
};

void record(const char* message, void* context) {
  static_cast<Recorder*>(context)->messages.emplace_back(message);
}

class Guard : public testing::Test {
 protected:
  void SetUp() override { tarpo_set_error_handler(record, &recorder); }
  void TearDown() override { tarpo_set_error_handler(nullptr, nullptr); }
  Recorder recorder;
};

TEST_F(Guard, TurnsEveryFailureIntoItsMessage) {
  tarpo::common::guarded([] { tarpo::common::fail("2D range error: dimension 2"); });
  tarpo::common::guarded([] { throw std::bad_alloc(); });
  tarpo::common::guarded([] { throw std::runtime_error("unexpected"); });
  tarpo::common::guarded([] { tarpo::common::Array2D<double> too_big(266338305, 1); });
  tarpo::common::guarded([] {});
  EXPECT_EQ(recorder.messages,
            (std::vector<std::string>{"2D range error: dimension 2", "out of memory",
                                      "internal failure", "out of memory"}));
}

TEST_F(Guard, StopsTheBodyAtTheFailure) {
  int written = 0;
  tarpo::common::guarded([&] {
    written = 1;
    tarpo::common::fail("stop");
    written = 2;
  });
  EXPECT_EQ(written, 1);
  ASSERT_EQ(recorder.messages.size(), 1u);
}

TEST_F(Guard, HandlerCanBeReplacedAndRestored) {
  Recorder other;
  tarpo_set_error_handler(record, &other);
  tarpo::common::guarded([] { tarpo::common::fail("to other"); });
  tarpo_set_error_handler(nullptr, nullptr);
  testing::internal::CaptureStderr();
  tarpo::common::guarded(
      [] { tarpo::common::fail("Division by zero in the kernel computation. \n"); });
  tarpo::common::guarded([] { tarpo::common::fail("no newline"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tarpo: Division by zero in the kernel computation. \ntarpo: no newline\n");
  EXPECT_EQ(other.messages, std::vector<std::string>{"to other"});
  EXPECT_TRUE(recorder.messages.empty());
}

// Each handler checks that it was called with its own context: a torn
// (handler, context) pair would hand one handler the other's context.
struct Tagged {
  std::atomic<int> calls{0};
  std::atomic<int> mismatches{0};
};
Tagged first_tag;
Tagged second_tag;
void first_handler(const char*, void* context) {
  ++first_tag.calls;
  if (context != &first_tag) ++first_tag.mismatches;
}
void second_handler(const char*, void* context) {
  ++second_tag.calls;
  if (context != &second_tag) ++second_tag.mismatches;
}

TEST(HandlerSetting, PairStaysConsistentWhileAnotherThreadSwapsIt) {
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    for (int i = 0; !done; ++i) {
      if (i % 2 == 0) {
        tarpo_set_error_handler(first_handler, &first_tag);
      } else {
        tarpo_set_error_handler(second_handler, &second_tag);
      }
    }
  });
  tarpo_set_error_handler(first_handler, &first_tag);
  for (int i = 0; i < 20000; ++i) tarpo::common::guarded([] { tarpo::common::fail("swap"); });
  done = true;
  swapper.join();
  tarpo_set_error_handler(nullptr, nullptr);
  EXPECT_EQ(first_tag.calls + second_tag.calls, 20000);
  EXPECT_EQ(first_tag.mismatches, 0);
  EXPECT_EQ(second_tag.mismatches, 0);
}

}  // namespace
