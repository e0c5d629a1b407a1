// Shared by the workload API tests: a recorder of the error handler's messages
// and run options for a given thread count.
#ifndef TARPO_TESTS_UNIT_API_TEST_SUPPORT_H
#define TARPO_TESTS_UNIT_API_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarpo.h"

namespace tarpo_test {

class Recorded_messages : public testing::Test {
 protected:
  void SetUp() override { tarpo_set_error_handler(record, &messages); }
  void TearDown() override { tarpo_set_error_handler(nullptr, nullptr); }
  static void record(const char* message, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(message);
  }
  std::vector<std::string> messages;
};

inline tarpo_run_options threads(int count) {
  tarpo_run_options options = TARPO_RUN_OPTIONS_INIT;
  options.threads = count;
  return options;
}

}  // namespace tarpo_test

#endif  // TARPO_TESTS_UNIT_API_TEST_SUPPORT_H
