/* AVX2 and FMA for the rest of the unit, as -mavx2 -mfma would give it, with the
 * library's -O3 (R's -O2 halves the speed of the sweeps), -ffp-contract=off (only
 * what the vector lanes fuse explicitly is fused: the estimates are those of the
 * library's build, bit for bit) and -fno-math-errno.  GCC's C++ front end reads
 * the whole unit before it applies the pragma, so the pragma does not define the
 * feature macros the library's units test; they are defined here as -mavx2 -mfma
 * defines them. */
#ifndef TARPO_R_TARGET_AVX2_H
#define TARPO_R_TARGET_AVX2_H

#pragma GCC target("avx2,fma")
#pragma GCC optimize("O3", "fp-contract=off", "no-math-errno")

#ifndef __SSE3__
#define __SSE3__ 1
#endif
#ifndef __SSSE3__
#define __SSSE3__ 1
#endif
#ifndef __SSE4_1__
#define __SSE4_1__ 1
#endif
#ifndef __SSE4_2__
#define __SSE4_2__ 1
#endif
#ifndef __POPCNT__
#define __POPCNT__ 1
#endif
#ifndef __AVX__
#define __AVX__ 1
#endif
#ifndef __AVX2__
#define __AVX2__ 1
#endif
#ifndef __FMA__
#define __FMA__ 1
#endif

#endif
