// Bounds-checked, zero-filled two-dimensional scratch array, stored row after row.
#ifndef TARPO_COMMON_ARRAY2D_H
#define TARPO_COMMON_ARRAY2D_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "common/array_error.h"
#include "common/messages.h"

namespace tarpo::common {

// No scratch array may take more than this many bytes.
inline constexpr std::int64_t kMaxScratchBytes = 2130706432;

// Element count of a rows x cols array of `element_size`-byte elements, from the
// true 64-bit product of the extents.  A negative count or one above the storage
// limit is a memory failure, exactly as if the allocation itself had failed.
inline std::size_t scratch_element_count(std::int64_t rows, std::int64_t cols,
                                         std::size_t element_size) {
  const std::int64_t count = rows * cols;  // |rows|, |cols| < 2^31: no overflow
  if (count < 0 || count > kMaxScratchBytes / static_cast<std::int64_t>(element_size)) {
    throw std::bad_alloc();
  }
  return static_cast<std::size_t>(count);
}

template <class T>
class Array2D {
 public:
  Array2D(int rows, int cols)
      : rows_(rows), cols_(cols), data_(new T[scratch_element_count(rows, cols, sizeof(T))]()) {}

  Array2D(const Array2D&) = delete;
  Array2D& operator=(const Array2D&) = delete;

  int rows() const noexcept { return rows_; }
  int cols() const noexcept { return cols_; }

  // Checked access: the row is tested before the column.
  T& operator()(int i, int j) {
    if (i < 0 || i >= rows_) fail(messages::kRangeDimension1);
    if (j < 0 || j >= cols_) fail(messages::kRangeDimension2);
    return data_[index(i, j)];
  }

  // Unchecked access, for loops bounded by the array's own extents.
  T& unchecked(int i, int j) noexcept { return data_[index(i, j)]; }
  T* row(int i) noexcept { return data_.get() + index(i, 0); }
  const T* row(int i) const noexcept { return data_.get() + index(i, 0); }
  T* data() noexcept { return data_.get(); }

 private:
  std::size_t index(int i, int j) const noexcept {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(j);
  }

  int rows_;
  int cols_;
  std::unique_ptr<T[]> data_;
};

}  // namespace tarpo::common

#endif  // TARPO_COMMON_ARRAY2D_H
