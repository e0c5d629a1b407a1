/* AVX-512F, AVX2 and FMA for the rest of the unit, as -mavx512f -mavx2 -mfma
 * would give it (see target_avx2.h). */
#ifndef TARPO_R_TARGET_AVX512_H
#define TARPO_R_TARGET_AVX512_H

#include "target_avx2.h"

#pragma GCC target("avx512f")

#ifndef __AVX512F__
#define __AVX512F__ 1
#endif

#endif
