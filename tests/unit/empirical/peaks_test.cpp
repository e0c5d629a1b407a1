#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tarpo.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUnset = 123.0;

struct PeaksCase {
  const char* name;
  std::vector<double> bin_coord, heights;
  int slots;
  std::vector<double> largest, second;  // the slots; the entry after them must stay kUnset
  int flag;
};

TEST(Get2peaks, GroupsRunsIntoSlots) {
  const double s = -9999;
  const double t = -999;
  const std::vector<PeaksCase> cases = {
      {"three runs", {0.1, 0.5, 1.2, 2.7, 2.9}, {3, 5, 4, 1, 2}, 3, {5, 4, 2}, {3, t, 1}, 0},
      {"gap", {0.5, 2.5}, {1, 2}, 3, {1, 2, t}, {s, t, t}, 1},
      {"first bin not slot 0", {1.5, 1.6}, {2, 3}, 2, {3, t}, {2, t}, 0},
      {"c + 1 opens a group", {0.5, 1.0}, {5, 6}, 2, {5, 6}, {s, t}, 0},
      {"equal heights", {0.2, 0.3}, {5, 5}, 1, {5}, {5}, 0},
      {"below the sentinel", {0.5, 0.6}, {-10000, 3}, 1, {3}, {s}, 0},
      {"NaN heights", {0.1, 0.2, 0.3}, {kNaN, 4, kNaN}, 1, {4}, {s}, 0},
      {"no points", {}, {}, 2, {s, t}, {s, t}, 0},
      {"points after the last slot", {0.2, 0.4, 1.5, 5.5}, {1, 2, 3, 4}, 2, {2, 3}, {1, t}, 0},
      {"negative bins", {-0.5, -0.2, 0.3}, {1, 2, 3}, 2, {2, 3}, {1, t}, 1},
      {"top of the 32-bit range", {2147483647.25, 2147483647.5}, {1, 2}, 1, {2}, {1}, 0},
      {"bottom of the 32-bit range", {-2147483647.75, -2147483647.5}, {1, 2}, 1, {2}, {1}, 0},
      // A whole part that is NaN or outside the range takes the bin -2^31, which
      // the point itself does not lie in: it closes every remaining slot.
      {"NaN bin coordinate", {0.5, kNaN, 1.5}, {1, 2, 3}, 3, {1, t, t}, {s, t, t}, 1},
      {"huge bin coordinate", {0.5, 3e9}, {1, 2}, 2, {1, t}, {s, t}, 1},
  };
  for (const PeaksCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> largest(c.slots + 1, kUnset);
    std::vector<double> second(c.slots + 1, kUnset);
    std::vector<double> bin_coord = c.bin_coord;
    std::vector<double> heights = c.heights;
    int slots = c.slots;
    int n = static_cast<int>(bin_coord.size());
    int flag = 0;
    get2peaks(bin_coord.data(), heights.data(), largest.data(), second.data(), &slots, nullptr, &n,
              &flag);
    std::vector<double> expected_largest = c.largest;
    std::vector<double> expected_second = c.second;
    expected_largest.push_back(kUnset);
    expected_second.push_back(kUnset);
    EXPECT_EQ(largest, expected_largest);
    EXPECT_EQ(second, expected_second);
    EXPECT_EQ(flag, c.flag);
  }
}

TEST(Get2peaks, NeverClearsTheFlagAndNeedsSlots) {
  double bin_coord[] = {0.5, 1.5};
  double heights[] = {1, 2};
  double largest[2];
  double second[2];
  int slots = 2;
  int n = 2;
  int flag = 1;
  get2peaks(bin_coord, heights, largest, second, &slots, nullptr, &n, &flag);
  EXPECT_EQ(flag, 1);
  for (int none : {0, -1}) {
    get2peaks(nullptr, nullptr, nullptr, nullptr, &none, nullptr, &n, nullptr);
  }
}

}  // namespace
