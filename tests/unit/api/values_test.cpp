/*
 * Checks that the array routines for generator functions, kernels and CondB6Prob give exactly the
 * bits of the one-value routines. Some tests go through the public tarpo_*_values calls, with and
 * without run options. Others call the ValueArrays tables directly, one table per vector target,
 * so that a variant is tested whether or not the public call would pick it. The pattern is shared:
 * build an argument array, run the array routine into a fresh buffer, then recompute each element
 * with the scalar routine and compare. The last test covers rejected arguments and the messages
 * they raise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api/value_arrays.h"
#include "api_test_support.h"
#include "common/cpu_features.h"
#include "kernel_edges.h"
#include "tarpo.h"

namespace {

using tarpo::api::ValueArrays;
using tarpo::common::VectorTarget;

// Compares representations, not values: a NaN matches a NaN with the same sign and payload, and
// -0.0 differs from 0.0. With == the first would fail and the second would pass.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Inside (0, 1), its ends, outside it, and the special values, then a long
// uniform stretch so that several chunks run.
std::vector<double> arguments() {
  // 1 - 1e-16 rounds to 1 - 2^-53, the largest double below 1, so it still lies inside (0, 1).
  std::vector<double> t = {0,   -0.0, 1,  0.5,      1e-300,    1 - 1e-16,   -0.5,
                           1.5, 2,    -3, HUGE_VAL, -HUGE_VAL, std::nan("")};
  // The seed is fixed, so each call in a run returns the same array and a failing index can be
  // reproduced.
  std::mt19937_64 random(3);
  // The interval is 1.5 wide: about two thirds of the draws fall inside (0, 1) and a sixth on
  // either side of it.
  std::uniform_real_distribution<double> uniform(-0.25, 1.25);
  while (t.size() < 40000) t.push_back(uniform(random));
  return t;
}

// Pairs a function code with its scalar routine. Exactly one of the two pointers is set: scalar3
// takes (t, delta, theta), scalar2 takes (t, delta). The tests call scalar2 whenever scalar3 is
// null, so a row with neither would call a null pointer.
struct Function_case {
  tarpo_generator_function code;
  double (*scalar3)(double, double, double);
  double (*scalar2)(double, double);
};

// Fourteen rows, matching the codes 0 to 13 named in the rejection message further down. A code
// without a row here is not compared by any test that loops over this table.
const Function_case kFunctions[] = {
    {TARPO_PHI_PRIME_BB1, PhiPrimeBB1, nullptr},
    {TARPO_PHI_PRIME_PRIME_BB1, PhiPrimePrimeBB1, nullptr},
    {TARPO_PHI_PRIME_BB2, PhiPrimeBB2, nullptr},
    {TARPO_PHI_PRIME_PRIME_BB2, PhiPrimePrimeBB2, nullptr},
    {TARPO_PHI_PRIME_BB3, PhiPrimeBB3, nullptr},
    {TARPO_PHI_PRIME_PRIME_BB3, PhiPrimePrimeBB3, nullptr},
    {TARPO_PHI_PRIME_BB6, PhiPrimeBB6, nullptr},
    {TARPO_PHI_PRIME_PRIME_BB6, PhiPrimePrimeBB6, nullptr},
    {TARPO_PHI_PRIME_BB7, PhiPrimeBB7, nullptr},
    {TARPO_PHI_PRIME_PRIME_BB7, PhiPrimePrimeBB7, nullptr},
    {TARPO_PHI_PRIME_GUMBEL, nullptr, PhiPrimeGumbel},
    {TARPO_PHI_PRIME_PRIME_GUMBEL, nullptr, PhiPrimePrimeGumbel},
    {TARPO_KC_GUMBEL, nullptr, KCGumbel},
    {TARPO_PRIME_KC_GUMBEL, nullptr, PrimeKCGumbel},
};

// The same 40000 arguments run on one thread and on four, and both results must equal the scalar
// values. The outcome therefore cannot depend on how the array is divided.
TEST(GeneratorValues, AreTheScalarRoutinesBitForBitOnEveryThreadCount) {
  const std::vector<double> t = arguments();
  const auto n = static_cast<std::int64_t>(t.size());
  // Each pair is delta, then theta. For the Gumbel rows theta is still passed to the array routine
  // but has no part in the expected value.
  const double parameters[][2] = {{1.5, 2}, {1, 0.5}, {3.7, 1e-3}, {0.5, 6}};
  for (const Function_case& f : kFunctions) {
    for (const auto& p : parameters) {
      SCOPED_TRACE("function " + std::to_string(f.code) + " delta " + std::to_string(p[0]));
      for (int threads : {1, 4}) {
        std::vector<double> out(n, -7);
        const tarpo_run_options options = tarpo_test::threads(threads);
        ASSERT_EQ(tarpo_generator_values(f.code, n, t.data(), p[0], p[1], out.data(), &options),
                  TARPO_OK);
        // Mismatches are counted, so a broken function gives one failure per combination and not
        // up to 40000.
        int differing = 0;
        for (std::int64_t i = 0; i < n; ++i) {
          const double expected = f.scalar3 ? f.scalar3(t[i], p[0], p[1]) : f.scalar2(t[i], p[0]);
          differing += !same_bits(out[i], expected);
        }
        EXPECT_EQ(differing, 0);
      }
    }
  }
}

// Passes the same pointer as input and output. An implementation that read an element again after
// storing its result, or read ahead of a store wrongly, would fail here.
TEST(GeneratorValues, MayWriteOverTheirArguments) {
  std::vector<double> t = arguments();
  // The call overwrites t, so the expected values have to come from this copy.
  const std::vector<double> original = t;
  ASSERT_EQ(tarpo_generator_values(TARPO_PHI_PRIME_GUMBEL, static_cast<std::int64_t>(t.size()),
                                   t.data(), 2.5, 0, t.data(), nullptr),
            TARPO_OK);
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_TRUE(same_bits(t[i], PhiPrimeGumbel(original[i], 2.5))) << i;
  }
}

// One compiled form of the array routines. The target decides whether the table may be called on
// this processor, so target and arrays must belong together: a wrong pairing could execute
// instructions the processor lacks.
struct Variant {
  const char* name;
  VectorTarget target;
  const ValueArrays* arrays;
};

const Variant kVariants[] = {
    {"baseline", VectorTarget::kBaseline, &tarpo::api::baseline::kValueArrays},
#if defined(__x86_64__)
    {"avx2", VectorTarget::kAvx2, &tarpo::api::avx2::kValueArrays},
    {"avx512", VectorTarget::kAvx512, &tarpo::api::avx512::kValueArrays},
#endif
};

// Every band the lane forms treat apart: the special values, subnormal and
// tiny t (where L and the exponents are largest), t next to 1 (where the
// exponents of BB6 and BB7 leave the range of the reduced exponential), the
// bands either side of w = 1/2, and t outside (0, 1).  An odd length leaves a
// partial vector at the end.
std::vector<double> lane_arguments() {
  // Uses 5e-324, the smallest subnormal, and 0x1p-1022, the smallest normal double, to stand on
  // both sides of that boundary.
  std::vector<double> t = {0,      -0.0,      1,         0.5,         5e-324,       1e-310,
                           1e-300, 0x1p-1022, 1 - 1e-16, 1 - 0x1p-53, 0x1p-53,      0.25,
                           -0.5,   1.5,       HUGE_VAL,  -HUGE_VAL,   std::nan(""), -std::nan("")};
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> uniform(0, 1);
  for (int i = 0; i < 3000; ++i) t.push_back(uniform(random));
  // Spreads t evenly over the decades from 1 down to 1e-320. Roughly 4 in 100 draws fall below
  // 2.2e-308 and are subnormal; a plain uniform draw would practically never get there.
  for (int i = 0; i < 1500; ++i) t.push_back(std::pow(10.0, -320 * uniform(random)));
  // Approaches 1 in the same way. At the far end 10^-16.5 is about 3.2e-17, less than half the
  // spacing below 1, so the difference rounds to exactly 1.
  for (int i = 0; i < 1500; ++i) t.push_back(1 - std::pow(10.0, -16.5 * uniform(random)));
  // Covers [-1, 2), about a third of it in each of the ranges below 0, inside (0, 1) and above 1.
  for (int i = 0; i < 500; ++i) t.push_back(3 * uniform(random) - 1);
  // Makes the length odd: 18 listed values, 6500 draws and this one give 6519, which leaves 7
  // elements over in groups of 8 and 3 in groups of 4. Keep the total odd when adding values.
  t.push_back(0.75);
  return t;
}

// Inside the copula ranges, at the values the forms branch on (delta = 1,
// theta = 1, delta - 1 = 0 and theta - 2 = 0), outside the ranges, and
// parameters that send every exponent out of range or leave the lanes.
const double kLaneParameters[][2] = {
    {1.5, 2},  {1, 0.5},          {3.7, 1e-3},   {0.5, 6},    {1, 1},      {2, 2},
    {20, 10},  {1.05, 1.2},       {1e-3, 30},    {2, 0},      {0, 2},      {-1.5, 2},
    {2, -0.7}, {400, 3},          {1e18, 1.5},   {1.5, 1e18}, {1e-300, 2}, {1e30, 2},
    {2, 1e30}, {std::nan(""), 1}, {HUGE_VAL, 2},
};

// Calls each table directly, without run options or a status to check, and covers its generator
// and kernel entries in turn.
TEST(ValueArrays, EveryVariantGivesTheScalarRoutinesBits) {
  const std::vector<double> t = lane_arguments();
  const auto n = static_cast<std::int64_t>(t.size());
  for (const Variant& variant : kVariants) {
    // A variant this processor cannot run is skipped without a message, so a pass speaks only for
    // the variants that ran.
    if (!tarpo::common::processor_runs(variant.target)) continue;
    for (const Function_case& f : kFunctions) {
      for (const auto& p : kLaneParameters) {
        SCOPED_TRACE(testing::Message() << variant.name << " function " << f.code << " delta "
                                        << p[0] << " theta " << p[1]);
        std::vector<double> out(n, -7);
        variant.arrays->generator(f.code, n, t.data(), p[0], p[1], out.data());
        int differing = 0;
        for (std::int64_t i = 0; i < n; ++i) {
          const double expected = f.scalar3 ? f.scalar3(t[i], p[0], p[1]) : f.scalar2(t[i], p[0]);
          // The count goes up only on a mismatch, and the first three are printed in full. Ten
          // mismatches give three detailed failures and a final count of 10.
          if (!same_bits(out[i], expected) && ++differing <= 3) {
            ADD_FAILURE() << "t = " << t[i] << ": " << out[i] << " where the scalar gives "
                          << expected;
          }
        }
        EXPECT_EQ(differing, 0);
      }
    }
    double (*const scalar[])(double) = {kernel1, kernel2, kernel3, kernel4,
                                        kernel5, kernel6, kernel7};
    std::vector<double> x = t;
    // Stretches the arguments so that more of them pass the support edge at 1: a t of 0.8 becomes
    // 1.2, and the range [-1, 2) becomes [-1.5, 3).
    for (double& v : x) v *= 1.5;
    for (int kernel = 1; kernel <= 7; ++kernel) {
      std::vector<double> out(n, -7);
      variant.arrays->kernel(kernel, n, x.data(), out.data());
      int differing = 0;
      for (std::int64_t i = 0; i < n; ++i)
        differing += !same_bits(out[i], scalar[kernel - 1](x[i]));
      EXPECT_EQ(differing, 0) << variant.name << " kernel " << kernel;
    }
  }
}

// The kernels with a support take x < 1 as 1 - x > 0 over lanes, in a maximum
// whose operand order decides NaN and signed zeros: the support's edges, both
// zeros, subnormals and the special values, in every variant, chunk-wide.
TEST(KernelValues, KeepTheScalarBitsAtTheEdgesInEveryVariant) {
  const std::vector<double> edges = kernel_edges();
  std::vector<double> x;
  // Repeating the list lengthens the array. Where its length is not a multiple of the vector
  // width, an edge also lands in a different lane from one copy to the next.
  for (int copy = 0; copy < 8; ++copy) x.insert(x.end(), edges.begin(), edges.end());
  const auto n = static_cast<std::int64_t>(x.size());
  // Kernel codes start at 1, hence the index kernel - 1 below. kernel7 is compared in the two
  // other kernel loops.
  double (*const scalar[])(double) = {kernel1, kernel2, kernel3, kernel4, kernel5, kernel6};
  for (const Variant& variant : kVariants) {
    if (!tarpo::common::processor_runs(variant.target)) continue;
    for (int kernel = 1; kernel <= 6; ++kernel) {
      std::vector<double> out(n, -7);
      variant.arrays->kernel(kernel, n, x.data(), out.data());
      for (std::int64_t i = 0; i < n; ++i) {
        EXPECT_TRUE(same_bits(out[i], scalar[kernel - 1](x[i])))
            << variant.name << " kernel " << kernel << "(" << x[i] << ") = " << out[i];
      }
    }
  }
}

// Equal parameters (no G terms), nearly equal ones, the ends of the
// double-double range (outer next to 1, inner at 2^64), and parameters it does
// not serve: outer = 1, outside the order, beyond 2^64, not finite.
const double kCondParameters[][2] = {
    {2, 6},
    {1.5, 1.5},
    {20, 20},
    {1.2, 30},
    {1 + 0x1p-40, 1 + 0x1p-39},
    {5, 5 + 1e-9},
    {2, 0x1p64},
    {1, 1},
    {1, 3},
    {3, 2},
    {0.5, 2},
    {2, 1e30},
    {std::nan(""), 2},
    {2, HUGE_VAL},
};

TEST(ValueArrays, EveryVariantGivesCondB6ProbsBits) {
  // u, v and w over every band of lane_arguments(), against each other: tiny
  // values leave the double-double range, values next to 1 make X or -ln w
  // next to 0.
  const std::vector<double> t = lane_arguments();
  const auto n = static_cast<std::int64_t>(t.size());
  std::vector<double> u(t.rbegin(), t.rend()), w(n);
  // 7919 shares no factor with 6519, so this is a permutation: every t is used once as w. For
  // example w[1] = t[1400] and w[5] = t[481]. Should the length become a multiple of 7919, w would
  // hold one value throughout.
  for (std::int64_t i = 0; i < n; ++i) w[i] = t[(i * 7919) % n];
  for (const Variant& variant : kVariants) {
    if (!tarpo::common::processor_runs(variant.target)) continue;
    for (const auto& p : kCondParameters) {
      SCOPED_TRACE(testing::Message() << variant.name << " outer " << p[0] << " inner " << p[1]);
      std::vector<double> prob(n, -7), deriv(n, -7), prob_only(n, -7);
      variant.arrays->cond_b6_prob(n, u.data(), t.data(), w.data(), p[0], p[1], prob.data(),
                                   deriv.data());
      // A null derivative pointer asks for the probability alone, which must have the same bits as
      // when both are computed.
      variant.arrays->cond_b6_prob(n, u.data(), t.data(), w.data(), p[0], p[1], prob_only.data(),
                                   nullptr);
      int differing = 0;
      for (std::int64_t i = 0; i < n; ++i) {
        double expected_prob, expected_deriv;
        CondB6Prob(u[i], t[i], w[i], p[0], p[1], &expected_prob, &expected_deriv);
        // An index counts once, however many of its three results differ.
        if ((!same_bits(prob[i], expected_prob) || !same_bits(deriv[i], expected_deriv) ||
             !same_bits(prob_only[i], expected_prob)) &&
            ++differing <= 3) {
          ADD_FAILURE() << "u, v, w = " << u[i] << ", " << t[i] << ", " << w[i] << ": " << prob[i]
                        << ", " << deriv[i] << " where CondB6Prob gives " << expected_prob << ", "
                        << expected_deriv;
        }
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

TEST(KernelValues, AreTheScalarKernelsBitForBit) {
  double (*const scalar[])(double) = {kernel1, kernel2, kernel3, kernel4,
                                      kernel5, kernel6, kernel7};
  std::vector<double> x = arguments();
  for (double& v : x) v *= 1.5;
  const auto n = static_cast<std::int64_t>(x.size());
  for (int kernel = 1; kernel <= 7; ++kernel) {
    std::vector<double> out(n, -7);
    // 40000 elements do not divide evenly among three threads, so the shares cannot all be equal.
    const tarpo_run_options options = tarpo_test::threads(3);
    ASSERT_EQ(tarpo_kernel_values(kernel, n, x.data(), out.data(), &options), TARPO_OK);
    int differing = 0;
    for (std::int64_t i = 0; i < n; ++i) differing += !same_bits(out[i], scalar[kernel - 1](x[i]));
    EXPECT_EQ(differing, 0) << "kernel " << kernel;
  }
}

TEST(CondB6ProbValues, AreCondB6ProbBitForBit) {
  const std::vector<double> a = arguments();
  const auto n = static_cast<std::int64_t>(a.size());
  std::vector<double> u(a.rbegin(), a.rend()), v(a), w(n);
  // The same stride works here because 7919 has no factor in common with 40000.
  for (std::int64_t i = 0; i < n; ++i) w[i] = a[(i * 7919) % n];
  for (const auto& p : {std::pair{2.0, 6.0}, std::pair{1.0, 1.0}, std::pair{5.0, 20.0}}) {
    std::vector<double> prob(n), deriv(n), prob_only(n);
    const tarpo_run_options options = tarpo_test::threads(2);
    ASSERT_EQ(tarpo_cond_b6_prob_values(n, u.data(), v.data(), w.data(), p.first, p.second,
                                        prob.data(), deriv.data(), &options),
              TARPO_OK);
    // Besides leaving out the derivative, this call passes null options, so the probabilities are
    // also compared between two ways of running.
    ASSERT_EQ(tarpo_cond_b6_prob_values(n, u.data(), v.data(), w.data(), p.first, p.second,
                                        prob_only.data(), nullptr, nullptr),
              TARPO_OK);
    int differing = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      double expected_prob, expected_deriv;
      CondB6Prob(u[i], v[i], w[i], p.first, p.second, &expected_prob, &expected_deriv);
      differing += !same_bits(prob[i], expected_prob) || !same_bits(deriv[i], expected_deriv) ||
                   !same_bits(prob_only[i], expected_prob);
    }
    EXPECT_EQ(differing, 0);
  }
}

// Takes its handler from the base fixture, which collects the messages in the order they are
// raised and removes the handler after the test.
class ValueArguments : public tarpo_test::Recorded_messages {};

TEST_F(ValueArguments, AreRejectedByNameWithNothingWritten) {
  const double in[2] = {0.5, 0.25};
  double out[2] = {-7, -7};
  // Elements of a braced list are evaluated from left to right, so the messages arrive in the
  // order of these calls. Each call breaks a single rule, which leaves no doubt about the message
  // it must raise.
  const tarpo_status statuses[] = {
      tarpo_generator_values(14, 2, in, 1, 1, out, nullptr),
      tarpo_generator_values(-1, 2, in, 1, 1, out, nullptr),
      tarpo_generator_values(TARPO_KC_GUMBEL, -5, in, 1, 1, out, nullptr),
      tarpo_generator_values(TARPO_KC_GUMBEL, 2, in, 1, 1, nullptr, nullptr),
      tarpo_kernel_values(0, 2, in, out, nullptr),
      tarpo_kernel_values(8, 2, in, out, nullptr),
      tarpo_kernel_values(1, 2, nullptr, out, nullptr),
      tarpo_cond_b6_prob_values(2, in, in, nullptr, 2, 3, out, out, nullptr),
      tarpo_cond_b6_prob_values(2, in, in, in, 2, 3, nullptr, out, nullptr),
  };
  for (tarpo_status s : statuses) EXPECT_EQ(s, TARPO_INVALID_ARGUMENT);
  const std::string function_rule =
      "tarpo_generator_values: function must be a tarpo_generator_function, from 0 to 13";
  const std::string kernel_rule =
      "tarpo_kernel_values: kernel must be a tarpo_kernel code, from 1 to 7";
  // Comparing the whole list also catches a message too many or too few, and one in the wrong
  // place.
  EXPECT_EQ(messages,
            (std::vector<std::string>{function_rule, function_rule,
                                      "tarpo_generator_values: n must be at least 0",
                                      "tarpo_generator_values: out must not be NULL", kernel_rule,
                                      kernel_rule, "tarpo_kernel_values: x must not be NULL",
                                      "tarpo_cond_b6_prob_values: w must not be NULL",
                                      "tarpo_cond_b6_prob_values: prob must not be NULL"}));
  // The calls share this buffer, so a write by any of the rejected calls that received it would
  // replace the -7.
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(out[1], -7);
  // Empty arrays may be NULL.
  EXPECT_EQ(tarpo_kernel_values(7, 0, nullptr, nullptr, nullptr), TARPO_OK);
}

}  // namespace
