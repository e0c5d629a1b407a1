#include "frame/boundary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "frame/array2d.h"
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
  tarpo::frame::guarded([] { tarpo::frame::fail("2D range error: dimension 2"); });
  tarpo::frame::guarded([] { throw std::bad_alloc(); });
  tarpo::frame::guarded([] { throw std::runtime_error("unexpected"); });
  tarpo::frame::guarded([] { tarpo::frame::Array2D<double> too_big(266338305, 1); });
  tarpo::frame::guarded([] {});
  EXPECT_EQ(recorder.messages,
            (std::vector<std::string>{"2D range error: dimension 2", "out of memory",
                                      "internal failure", "out of memory"}));
}

TEST_F(Guard, StopsTheBodyAtTheFailure) {
  int written = 0;
  tarpo::frame::guarded([&] {
    written = 1;
    tarpo::frame::fail("stop");
    written = 2;
  });
  EXPECT_EQ(written, 1);
  ASSERT_EQ(recorder.messages.size(), 1u);
}

TEST_F(Guard, HandlerCanBeReplacedAndRestored) {
  Recorder other;
  tarpo_set_error_handler(record, &other);
  tarpo::frame::guarded([] { tarpo::frame::fail("to other"); });
  tarpo_set_error_handler(nullptr, nullptr);
  testing::internal::CaptureStderr();
  tarpo::frame::guarded(
      [] { tarpo::frame::fail("Division by zero in the kernel computation. \n"); });
  tarpo::frame::guarded([] { tarpo::frame::fail("no newline"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tarpo: Division by zero in the kernel computation. \ntarpo: no newline\n");
  EXPECT_EQ(other.messages, std::vector<std::string>{"to other"});
  EXPECT_TRUE(recorder.messages.empty());
}

}  // namespace
