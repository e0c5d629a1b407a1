#!/usr/bin/python3
"""The table of simd/log.h's two-part logarithm on AVX-512, as the header
src/simd/log_table.h:

    /usr/bin/python3 scripts/log_table.py > src/simd/log_table.h
    clang-format -i src/simd/log_table.h

x = 2^k m, with the bits of m in [kLogBase, kLogBase + 2^52) cut into 32
intervals of 2^47 bits each; interval 18 holds 1.  Each interval i has a
factor f_i = 1/c_i with as many significant bits as keep r = m f_i - 1
exact for every m of the interval (one fused multiply-add), and ln c_i as a
high part on the grid of 2^-32, which k ln2_hi shares (lanes.h: 32
significant bits), so that k ln2_hi + high is exact too, and a low part.
The script checks what the vector form relies on and prints, beside the
tables, the largest |r| and the degree of the series it needs.  mpmath
computes in 200 bits; the printed doubles are its values rounded once.
"""

import mpmath

mpmath.mp.prec = 200

ONE_BITS = 0x3FF0000000000000
INTERVALS = 32
WIDTH = 1 << 47            # bits of m per interval
CENTRE = 18                # the interval holding 1
BELOW = (11 * WIDTH) // 16  # bits of its below 1
BASE = ONE_BITS - CENTRE * WIDTH - BELOW
LN2_HI = mpmath.mpf(6.93147180369123816490e-01)
GRID = mpmath.mpf(2) ** -32
SERIES_TERMS = 8


def value(bits):
    import struct
    return mpmath.mpf(struct.unpack("<d", struct.pack("<Q", bits))[0])


def ulp_of(x):
    """The spacing of doubles at x > 0."""
    e = int(mpmath.floor(mpmath.log(x, 2)))
    return mpmath.mpf(2) ** (e - 52)


def to_double(x):
    return float(x)


def rounded_to_bits(x, bits):
    """x rounded to `bits` significant bits."""
    e = int(mpmath.floor(mpmath.log(abs(x), 2)))
    step = mpmath.mpf(2) ** (e - bits + 1)
    return mpmath.nint(x / step) * step, step


def choose_factor(low, high):
    """The factor with the most bits whose r stays exact at both ends of
    [low, high] (r is monotone in m, so the ends bound it)."""
    ulp_m = ulp_of(low)
    assert ulp_of(high - ulp_m) == ulp_m, "an interval straddles a power of two"
    centre = 2 / (low + high)
    best = None
    for bits in range(1, 40):
        f, step = rounded_to_bits(centre, bits)
        grain = ulp_m * step  # r is a multiple of it
        worst = max(abs(low * f - 1), abs(high * f - 1))
        if worst < grain * 2**53:
            best = (f, worst, bits)
    return best


def hex_of(x):
    return float(x).hex()


HEADER = """// Written by scripts/log_table.py (mpmath, 200 bits, each double rounded
// once): the table of log_parts_by_table (log.h).  Do not edit.
//
// The bits of m, x = 2^k m, run from kLogTableBase over 32 intervals of 2^47
// each; interval {centre} holds 1, where the factor is 1 and ln c is 0.  Per
// interval: the factor f = 1/c, with few enough bits that m f - 1 is exact
// for every m of it; ln c as a high part on the grid of 2^-32, like
// k ln2_hi, so that their sum is exact; and ln c less the high part.
// |m f - 1| is at most {r_max:.4g} ({r_centre:.4g} in the interval of 1).  Last,
// g(r) = (ln(1 + r) - r + r^2/2) / r^3 by the polynomial of degree {degree}
// that interpolates it at the Chebyshev points of [-{r_max:.4g}, {r_max:.4g}]
// (kLogSeries[j] of r^j): r^3 g within 2^-63 of ln x.
#ifndef TARPO_SIMD_LOG_TABLE_H
#define TARPO_SIMD_LOG_TABLE_H

#include <cstdint>

namespace tarpo::simd {{
namespace {{

inline constexpr std::uint64_t kLogTableBase = 0x{base:016x}u;
inline constexpr int kLogSeriesTerms = {terms};
"""

FOOTER = """
}}  // namespace
}}  // namespace tarpo::simd

#endif  // TARPO_SIMD_LOG_TABLE_H""".replace("}}", "}")


def main():
    factors, highs, lows, worst_r, least_log = [], [], [], [], []
    for i in range(INTERVALS):
        low_bits = BASE + i * WIDTH
        high_bits = low_bits + WIDTH - 1
        low, high = value(low_bits), value(high_bits)
        if i == CENTRE:
            f, worst = mpmath.mpf(1), max(1 - low, high - 1)
        else:
            f, worst, _ = choose_factor(low, high)
        log_c = -mpmath.log(f)
        hi = mpmath.nint(log_c / GRID) * GRID
        lo = mpmath.mpf(to_double(log_c - hi))
        assert float(hi) == hi  # and k ln2_hi + hi, below 2^21, is exact
        # fast_two_sum(k ln2_hi + hi, r) is exact where k = 0 and the
        # high part's exponent is at least r's (or the high part is 0).
        if hi != 0:
            assert mpmath.floor(mpmath.log(abs(hi), 2)) >= mpmath.floor(mpmath.log(worst, 2)), i
        # For k != 0 the sum is at least ln 2 - 0.35.
        assert abs(LN2_HI - abs(hi)) > 4 * worst
        factors.append(f)
        highs.append(hi)
        lows.append(lo)
        worst_r.append(worst)
        least_log.append(min(abs(mpmath.log(low)), abs(mpmath.log(high))))
    r_max = max(worst_r)
    # ln(1 + r) = r - r^2/2 + r^3 g(r), g by the polynomial of degree 7 that
    # interpolates it at the Chebyshev points of [-r_max, r_max]: within
    # 2^-54 of g, so r^3 g errs by less than 2^-63 of ln x, which is about
    # |r| in the interval of 1 and at least the smallest |ln m| of their ends
    # in the others (r_max^3 2^-54 below 2^-63 of that).
    smallest_log = min(x for i, x in enumerate(least_log) if i != CENTRE)
    assert r_max ** 3 * mpmath.mpf(2) ** -54 < mpmath.mpf(2) ** -63 * smallest_log

    def g(r):  # by its series, which the cancellation in ln(1 + r) - r spares
        return mpmath.fsum((-1) ** (j + 1) * r ** (j - 3) / j for j in range(3, 80))
    series, error = mpmath.chebyfit(g, [-r_max, r_max], SERIES_TERMS, error=True)
    assert error < mpmath.mpf(2) ** -54, error
    n = SERIES_TERMS
    print(HEADER.format(base=BASE, r_max=float(r_max), r_centre=float(worst_r[CENTRE]),
                        terms=n, degree=n - 1, centre=CENTRE))
    for name, values in (("kLogTableFactor", factors), ("kLogTableHigh", highs),
                         ("kLogTableLow", lows)):
        print(f"alignas(64) inline constexpr double {name}[32] = {{")
        print(",\n".join("    " + hex_of(x) for x in values) + "};")
    print(f"alignas(64) inline constexpr double kLogSeries[{n}] = {{")
    print(",\n".join("    " + hex_of(x) for x in series[::-1]) + "};")
    print(FOOTER)

if __name__ == "__main__":
    main()
