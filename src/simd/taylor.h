// The Taylor coefficients of the vector exponential and cosine.
#ifndef TARPO_SIMD_TAYLOR_H
#define TARPO_SIMD_TAYLOR_H

namespace tarpo::simd {

inline constexpr int kMaxFactorial = 22;  // k! is exact in a double up to here

struct InverseFactorials {
  double value[kMaxFactorial + 1];
};

// 1 / k!, correctly rounded: k! is exact, and one division rounds it.
constexpr InverseFactorials make_inverse_factorials() {
  InverseFactorials table{};
  double factorial = 1.0;
  for (int k = 0; k <= kMaxFactorial; ++k) {
    if (k > 1) factorial *= k;
    table.value[k] = 1.0 / factorial;
  }
  return table;
}

inline constexpr InverseFactorials kInverseFactorials = make_inverse_factorials();

// A read of the table, not a loop: with a constant k it folds to the constant
// wherever it is called, also where the compiler would not evaluate a loop.
constexpr double inverse_factorial(int k) { return kInverseFactorials.value[k]; }

static_assert(inverse_factorial(13) == 1.0 / 6227020800.0);
static_assert(inverse_factorial(0) == 1.0 && inverse_factorial(1) == 1.0);

}  // namespace tarpo::simd

#endif  // TARPO_SIMD_TAYLOR_H
