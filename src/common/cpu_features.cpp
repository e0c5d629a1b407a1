#include "common/cpu_features.h"

namespace tarpo::common {

bool processor_runs(VectorTarget target) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The runtime's feature bits count AVX and AVX-512 only where the operating
  // system saves their registers.
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  switch (target) {
    case VectorTarget::kBaseline:
      return true;
    case VectorTarget::kAvx2:
      return avx2;
    case VectorTarget::kAvx512:
      return avx2 && __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return target == VectorTarget::kBaseline;
#endif
}

VectorTarget vector_target() {
  static const VectorTarget widest = processor_runs(VectorTarget::kAvx512) ? VectorTarget::kAvx512
                                     : processor_runs(VectorTarget::kAvx2)
                                         ? VectorTarget::kAvx2
                                         : VectorTarget::kBaseline;
  return widest;
}

}  // namespace tarpo::common
