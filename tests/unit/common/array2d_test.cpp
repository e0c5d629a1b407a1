#include "common/array2d.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tarpo::common::Array2D;

std::string failure_of(Array2D<int>& array, int i, int j) {
  try {
    array(i, j);
  } catch (const Array_error& failure) {
    return failure.message();
  }
  return "no failure";
}

TEST(Array2D, IsZeroFilledAndRowMajor) {
  Array2D<int> array(3, 4);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(array(i, j), 0);
  }
  array(1, 2) = 7;
  EXPECT_EQ(array.data()[6], 7);
  Array2D<double> reals(2, 2);
  EXPECT_EQ(reals(1, 1), 0.0);
}

TEST(Array2D, BadIndicesNameTheirDimensionRowFirst) {
  const struct {
    int rows, cols, i, j;
    const char* message;
  } cases[] = {
      {3, 4, -1, 0, "2D range error: dimension 1"}, {3, 4, 3, 0, "2D range error: dimension 1"},
      {3, 4, 0, -1, "2D range error: dimension 2"}, {3, 4, 0, 4, "2D range error: dimension 2"},
      {3, 4, 3, 4, "2D range error: dimension 1"},  {0, 0, 0, 0, "2D range error: dimension 1"},
      {2, 0, 0, 0, "2D range error: dimension 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " at " << c.i << "," << c.j);
    Array2D<int> array(c.rows, c.cols);
    EXPECT_EQ(failure_of(array, c.i, c.j), c.message);
  }
}

TEST(Array2D, StorageLimitIsAMemoryFailure) {
  // 532,676,608 ints or 266,338,304 doubles fill the limit exactly.
  EXPECT_THROW(Array2D<int>(23081, 23079), std::bad_alloc);  // 532,686,399 elements
  EXPECT_THROW(Array2D<int>(532676609, 1), std::bad_alloc);
  EXPECT_THROW(Array2D<double>(266338305, 1), std::bad_alloc);
  EXPECT_THROW(Array2D<double>(-1, 5), std::bad_alloc);
  EXPECT_THROW(Array2D<int>(65536, 65536), std::bad_alloc);  // the product overflows 32 bits
  EXPECT_EQ(tarpo::common::scratch_element_count(532676608, 1, sizeof(int)), 532676608u);
  EXPECT_EQ(tarpo::common::scratch_element_count(-3, -4, sizeof(double)), 12u);
}

TEST(ErrorFunction, RaisesArrayErrorWithACopyOfTheText) {
  char text[] = "some text";
  try {
    error(text);
    FAIL() << "error returned";
  } catch (const Array_error& failure) {
    text[0] = 'X';
    EXPECT_EQ(failure.message(), "some text");
  }
  char empty[] = "";
  EXPECT_THROW(error(empty), Array_error);
}

}  // namespace
