/* Which vector variants the package builds.  R compiles every unit with the
 * same flags, so the library's AVX2 and AVX-512 units are compiled here under a
 * target pragma (target_avx2.h, target_avx512.h) in place of their -m flags.
 * That takes GCC on x86-64; elsewhere, and with clang, whose pragma does not
 * reach the feature tests of the vector lanes either, the package keeps the
 * baseline alone.
 *
 * The standard headers the variant units reach, and the intrinsics (each with
 * its own target), are included before the pragma, so that the inline
 * functions they instantiate (std::vector's, emitted as weak symbols that the
 * linker may share with the baseline units) are baseline code; the library's
 * own vector code lives in anonymous namespaces or is always inlined. */
#ifndef TARPO_R_VECTOR_TARGETS_H
#define TARPO_R_VECTOR_TARGETS_H

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TARPO_R_VECTOR_VARIANTS 1
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#else
#define TARPO_BASELINE_ONLY 1
#endif

#endif
