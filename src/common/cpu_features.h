// Which of the instruction sets the vector code is built for this processor runs.
#ifndef TARPO_COMMON_CPU_FEATURES_H
#define TARPO_COMMON_CPU_FEATURES_H

namespace tarpo::common {

// Ordered from narrowest to widest; on other architectures than x86-64 only
// the baseline exists.
enum class VectorTarget {
  kBaseline,  // the architecture's base (SSE2 on x86-64)
  kAvx2,      // AVX2 and FMA
  kAvx512,    // AVX-512F, AVX2 and FMA
};

// Whether the processor and the operating system run code built for `target`.
bool processor_runs(VectorTarget target);

// The widest target the processor runs, found once.
VectorTarget vector_target();

}  // namespace tarpo::common

#endif  // TARPO_COMMON_CPU_FEATURES_H
