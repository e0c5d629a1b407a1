// Turns the fuzzer's bytes into the arguments of one call: sizes bounded so
// that a call stays small (and now and then zero, negative or INT_MIN),
// arrays of exactly the length a routine may touch, and doubles that include
// NaN, infinities, signed zeros and subnormals.  Every byte string decodes to
// a call; once the bytes run out, every further value is 0.
#ifndef TARPO_FUZZ_INPUT_H
#define TARPO_FUZZ_INPUT_H

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "tarpo.h"

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }

  std::uint32_t bits32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }

  std::uint64_t bits64() { return std::uint64_t{bits32()} << 32 | bits32(); }

  // In [low, high], for a small range.
  int in_range(int low, int high) {
    return low + static_cast<int>(bits32() % static_cast<std::uint32_t>(high - low + 1));
  }

  // A code or rank: mostly in [low, high], sometimes an edge of the int range.
  int code(int low, int high) {
    static const int edges[] = {INT_MIN, INT_MIN + 1, -1, 0, INT_MAX - 1, INT_MAX};
    const std::uint8_t selector = byte();
    if (selector < 24) return edges[selector % 6];
    if (selector < 40) return static_cast<int>(bits32());
    return in_range(low, high);
  }

  // A declared size: mostly 0..limit, sometimes zero, negative or INT_MIN.
  int size(int limit) {
    switch (byte() % 16) {
      case 0:
        return INT_MIN;
      case 1:
        return -1;
      case 2:
        return -static_cast<int>(byte());
      case 3:
        return 0;
      default:
        return in_range(0, limit);
    }
  }

  double any_double() {
    static const double special[] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        INFINITY,
        -INFINITY,
        0.0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        DBL_MIN,
        DBL_MIN / 4,
        DBL_MAX,
        -DBL_MAX,
        1.0,
        -1.0,
        0.5,
        2.0,
        1e-300,
        1e300,
        std::nextafter(1.0, 0.0),
        std::nextafter(1.0, 2.0),
        2147483647.5,
        -2147483648.5,
        4294967296.0,
        1e-12,
    };
    constexpr int kSpecial = sizeof special / sizeof special[0];
    const std::uint8_t selector = byte();
    if (selector < 72) return special[selector % kSpecial];
    if (selector < 200) return static_cast<std::int32_t>(bits32()) / 268435456.0;  // [-8, 8)
    const std::uint64_t bits = bits64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // Mostly in [0, 1], the domain of copula arguments; sometimes anything.
  double unit_double() {
    const std::uint8_t selector = byte();
    if (selector < 40) return any_double();
    return bits32() / 4294967295.0;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// A host array of exactly the length that a declared size allows (none when
// the size is 0 or negative), so that AddressSanitizer catches any access
// beyond what the routine was told.
template <class T>
class HostArray {
 public:
  explicit HostArray(long long declared)
      : length_(declared > 0 ? static_cast<std::size_t>(declared) : 0), data_(new T[length_]) {}
  T* data() { return data_.get(); }
  std::size_t size() const { return length_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + length_; }

 private:
  std::size_t length_;
  std::unique_ptr<T[]> data_;
};

// Records the messages of failures: the fuzz targets check them.
struct Failures {
  char last[128];
  int count;
  void clear() {
    last[0] = '\0';
    count = 0;
  }
  bool is(const char* message) const { return count == 1 && std::strcmp(last, message) == 0; }
};

inline Failures failures;

inline void record_failure(const char* message, void*) {
  std::snprintf(failures.last, sizeof failures.last, "%s", message);
  ++failures.count;
}

inline void install_recorder() { tarpo_set_error_handler(record_failure, nullptr); }

// A wrong result: stop with a crash that the fuzzer records.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void require(bool condition, const char* what) {
  if (!condition) fail(what);
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Fills with a NaN whose payload no computation produces: an element still
// holding it after a call was not written.
inline constexpr std::uint64_t kUnwrittenBits = 0x7ff4dead0000beefULL;
inline double unwritten() {
  double value;
  std::memcpy(&value, &kUnwrittenBits, sizeof value);
  return value;
}
inline bool is_unwritten(double value) { return same_bits(value, unwritten()); }

}  // namespace fuzz

// Each target is one translation unit: failures go to the recorder from the
// start, so that nothing but the fuzzer itself writes on standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::install_recorder();
  return 0;
}

#endif  // TARPO_FUZZ_INPUT_H
