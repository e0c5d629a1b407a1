// Written by scripts/log_table.py (mpmath, 200 bits, each double rounded
// once): the table of log_parts_by_table (log.h).  Do not edit.
//
// The bits of m, x = 2^k m, run from kLogTableBase over 32 intervals of 2^47
// each; interval 18 holds 1, where the factor is 1 and ln c is 0.  Per
// interval: the factor f = 1/c, with few enough bits that m f - 1 is exact
// for every m of it; ln c as a high part on the grid of 2^-32, like
// k ln2_hi, so that their sum is exact; and ln c less the high part.
// |m f - 1| is at most 0.022 (0.01074 in the interval of 1).  Last,
// g(r) = (ln(1 + r) - r + r^2/2) / r^3 by the polynomial of degree 7
// that interpolates it at the Chebyshev points of [-0.022, 0.022]
// (kLogSeries[j] of r^j): r^3 g within 2^-63 of ln x.
#ifndef TARPO_SIMD_LOG_TABLE_H
#define TARPO_SIMD_LOG_TABLE_H

#include <cstdint>

namespace tarpo::simd {
namespace {

inline constexpr std::uint64_t kLogTableBase = 0x3fe6a80000000000u;
inline constexpr int kLogSeriesTerms = 8;

alignas(64) inline constexpr double kLogTableFactor[32] = {
    0x1.6400000000000p+0, 0x1.6000000000000p+0, 0x1.5800000000000p+0, 0x1.5000000000000p+0,
    0x1.4800000000000p+0, 0x1.4400000000000p+0, 0x1.3c00000000000p+0, 0x1.3800000000000p+0,
    0x1.3000000000000p+0, 0x1.2c00000000000p+0, 0x1.2400000000000p+0, 0x1.2000000000000p+0,
    0x1.1c00000000000p+0, 0x1.1800000000000p+0, 0x1.1000000000000p+0, 0x1.0c00000000000p+0,
    0x1.0800000000000p+0, 0x1.0400000000000p+0, 0x1.0000000000000p+0, 0x1.f000000000000p-1,
    0x1.e800000000000p-1, 0x1.d800000000000p-1, 0x1.c800000000000p-1, 0x1.c000000000000p-1,
    0x1.b000000000000p-1, 0x1.a800000000000p-1, 0x1.9c00000000000p-1, 0x1.9000000000000p-1,
    0x1.8800000000000p-1, 0x1.8000000000000p-1, 0x1.7800000000000p-1, 0x1.6c00000000000p-1};
alignas(64) inline constexpr double kLogTableHigh[32] = {-0x1.51aad87400000p-2,
                                                         -0x1.4618bc2000000p-2,
                                                         -0x1.2e8e2bb000000p-2,
                                                         -0x1.1675cabc00000p-2,
                                                         -0x1.fb9186d800000p-3,
                                                         -0x1.e27076e000000p-3,
                                                         -0x1.af3c94e800000p-3,
                                                         -0x1.9525a9d000000p-3,
                                                         -0x1.5ff3070800000p-3,
                                                         -0x1.44d2b6d000000p-3,
                                                         -0x1.0d77e7d000000p-3,
                                                         -0x1.e27076e000000p-4,
                                                         -0x1.a926d3a000000p-4,
                                                         -0x1.6f0d28b000000p-4,
                                                         -0x1.f0a30c0000000p-5,
                                                         -0x1.77458f6000000p-5,
                                                         -0x1.f829b10000000p-6,
                                                         -0x1.fc0a8b0000000p-7,
                                                         0x0.0p+0,
                                                         0x1.0415d8a000000p-5,
                                                         0x1.894aa14000000p-5,
                                                         0x1.4d3115d000000p-4,
                                                         0x1.da72764000000p-4,
                                                         0x1.1178e82000000p-3,
                                                         0x1.5bf406b800000p-3,
                                                         0x1.823c165800000p-3,
                                                         0x1.bd08738000000p-3,
                                                         0x1.f991c6c800000p-3,
                                                         0x1.1178e82400000p-2,
                                                         0x1.2696211400000p-2,
                                                         0x1.3c25277400000p-2,
                                                         0x1.5d5bddf400000p-2};
alignas(64) inline constexpr double kLogTableLow[32] = {0x1.207d2f636c29fp-34,
                                                        -0x1.c5ec27d0b7b38p-34,
                                                        0x1.ee2cf63d336e5p-34,
                                                        0x1.459f1fc63382bp-34,
                                                        0x1.0e0eab9555ccap-34,
                                                        -0x1.57972f4f54400p-34,
                                                        -0x1.7fe5b19cc0327p-40,
                                                        0x1.75297137d9f16p-36,
                                                        -0x1.3c9e9e439f105p-34,
                                                        0x1.a4170cc161358p-34,
                                                        0x1.7b8d34cb44743p-34,
                                                        -0x1.57972f4f54400p-35,
                                                        -0x1.2b558d942f48bp-34,
                                                        0x1.a94b4641b6646p-36,
                                                        -0x1.162a6617cc971p-37,
                                                        -0x1.96e7e231a7951p-36,
                                                        0x1.87ccffb30703fp-34,
                                                        -0x1.f807c79f3db4fp-36,
                                                        0x0.0p+0,
                                                        -0x1.8bbbb8fe8c38ap-37,
                                                        0x1.3f66866a2fa5ep-34,
                                                        0x1.03f562ed3e859p-35,
                                                        -0x1.eee576bfe058fp-34,
                                                        0x1.3f23def19c5a1p-34,
                                                        -0x1.5e127023eb68ap-34,
                                                        -0x1.72e1f224659cep-34,
                                                        0x1.dec568774d57ep-34,
                                                        0x1.9d9bcbecca0cep-34,
                                                        -0x1.81b8421cc74bep-34,
                                                        -0x1.648db0f882913p-35,
                                                        -0x1.99cf895693f28p-35,
                                                        0x1.95f2fa6afbaddp-34};
alignas(64) inline constexpr double kLogSeries[8] = {
    0x1.5555555555555p-2, -0x1.fffffffffffffp-3, 0x1.99999999b04ddp-3, -0x1.555555556a254p-3,
    0x1.24924590b6496p-3, -0x1.fffff970e88d0p-4, 0x1.c778cc3b02f9ap-4, -0x1.99ee4201c6179p-4};

}  // namespace
}  // namespace tarpo::simd

#endif  // TARPO_SIMD_LOG_TABLE_H
