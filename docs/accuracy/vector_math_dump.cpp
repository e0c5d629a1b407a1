// Prints the vector exponential and cosine of every instruction set this
// processor runs, with each multiply-add policy, on arguments read from stdin,
// for docs/accuracy/measure.py to compare with exact values.
//
// Input: groups of whitespace-separated tokens, a function name ("exp" or
// "cos") followed by its arguments in any form strtod reads (hexadecimal
// doubles keep every bit).  Output: one line per variant and function,
// "<variant> <function> <result> ...", the results as %a hexadecimal doubles
// in the order of the arguments.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "simd/array_math.h"

namespace {

using tarpo::common::VectorTarget;
using tarpo::simd::ArrayFunction;
using tarpo::simd::ArrayMath;

struct Variant {
  const char* name;
  VectorTarget target;
  const ArrayMath* math;
  bool fused;
};

const Variant kVariants[] = {
    {"baseline_plain", VectorTarget::kBaseline, &tarpo::simd::baseline::kArrayMath, false},
#if defined(__x86_64__)
    {"avx2_plain", VectorTarget::kAvx2, &tarpo::simd::avx2::kArrayMath, false},
    {"avx2_fused", VectorTarget::kAvx2, &tarpo::simd::avx2::kArrayMath, true},
    {"avx512_plain", VectorTarget::kAvx512, &tarpo::simd::avx512::kArrayMath, false},
    {"avx512_fused", VectorTarget::kAvx512, &tarpo::simd::avx512::kArrayMath, true},
#endif
};

void print(const Variant& variant, const char* function, ArrayFunction f,
           const std::vector<double>& x) {
  if (f == nullptr || x.empty()) return;
  std::vector<double> y(x.size());
  f(x.data(), y.data(), x.size());
  std::printf("%s %s", variant.name, function);
  for (double v : y) std::printf(" %a", v);
  std::printf("\n");
}

}  // namespace

int main() {
  std::vector<double> exp_arguments;
  std::vector<double> cos_arguments;
  std::vector<double>* current = nullptr;
  std::string token;
  while (std::cin >> token) {
    if (token == "exp") {
      current = &exp_arguments;
    } else if (token == "cos") {
      current = &cos_arguments;
    } else {
      char* end = nullptr;
      const double value = std::strtod(token.c_str(), &end);
      if (current == nullptr || end == token.c_str() || *end != '\0') {
        std::fprintf(stderr, "vector_math_dump: unexpected token '%s'\n", token.c_str());
        return 2;
      }
      current->push_back(value);
    }
  }
  for (const Variant& variant : kVariants) {
    if (!tarpo::common::processor_runs(variant.target)) continue;
    print(variant, "exp", variant.fused ? variant.math->exp_fused : variant.math->exp_plain,
          exp_arguments);
    print(variant, "cos", variant.fused ? variant.math->cos_fused : variant.math->cos_plain,
          cos_arguments);
  }
  return 0;
}
