/*
 * Checks tarpo_nested_gumbel_draws, which solves for w so that the conditional probability given u
 * and v equals a target. Seeded inputs from draws() go through solve(), which also requires a
 * TARPO_OK status, and the tests then judge the returned w. The references are a long double
 * closed form inverted by bisection, the sampler getRandomW_B6 and a run on one thread. The
 * remaining tests fix what bad data and bad parameters do: a bad draw yields NaN in its own slot,
 * while a bad parameter rejects the whole call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api_test_support.h"
#include "tarpo.h"

namespace {

// P(W <= w | u, v) of the nested Gumbel copula in long double: the closed form.
long double conditional(long double u, long double v, long double w, long double to,
                        long double ti) {
  // The formula can be checked by hand at w = 1: g is 0, so t = p and l = x, the exponential is 1,
  // the powers of x cancel and the result is exactly 1 in real arithmetic.
  const long double x = std::pow(std::pow(-std::log(u), ti) + std::pow(-std::log(v), ti), 1 / ti);
  const long double p = std::pow(x, to);
  const long double g = std::pow(-std::log(w), to);
  const long double t = p + g;
  const long double l = std::pow(t, 1 / to);
  return std::exp(x - l) * std::pow(t, 1 / to - 2) * std::pow(x, to - 1) *
         ((ti - 1) * t - (to - 1) * g + p * l) / (x + ti - 1);
}

// Relies on conditional() rising with w. Seventy halvings shrink [0, 1] to 2^-70, about 8.5e-22,
// far below the 1e-12 the draws are held to, so the bracket width adds nothing visible to the
// comparison.
long double bisected_root(double target, double u, double v, double to, double ti) {
  long double lo = 0, hi = 1;
  for (int i = 0; i < 70; ++i) {
    // A probability below the target means the root lies above mid, so lo moves up; otherwise hi
    // moves down. With target 0.7 and a value of 0.6 at mid = 0.5, the bracket becomes [0.5, 1].
    const long double mid = (lo + hi) / 2;
    (conditional(u, v, mid, to, ti) < target ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// Where the distribution is nearly flat at the root (targets within 1e-8 of 1),
// its double evaluation cannot place w to 1e-12; there the promise is a small
// residual instead.  About 1% of this grid's draws take that route.
constexpr long double kResidualTolerance = 1e-14L;

// Valid pairs satisfy 1 <= outer <= inner, both finite; the argument test below pins the rejection
// of others.
struct Parameters {
  double outer, inner;
};
constexpr Parameters kGrid[] = {{1.5, 3}, {2, 6}, {1.1, 10}, {5, 20}};

// Entry i of the three vectors forms one draw. They must have equal lengths, because solve() takes
// the count from targets alone.
struct Draws {
  std::vector<double> targets, u, v;
};

// Uniform draws, and draws near the corners where the distribution is steep or flat.
Draws draws(std::size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  Draws d;
  for (std::size_t i = 0; i < n; ++i) {
    double z[3];
    for (double& c : z) {
      c = uniform(random);
      // The eighth power crowds values towards 0, and the next line mirrors that towards 1: 0.5
      // becomes 0.0039 or 0.9961. Half of the draws stay uniform.
      if (i % 4 == 1) c = std::pow(c, 8.0);
      if (i % 4 == 2) c = 1 - std::pow(c, 8.0);
      // Keeps each value strictly inside (0, 1), where the logarithms are finite and nonzero. The
      // mirrored form can round to 1: c = 0.005 gives 1 - 3.9e-19, which is 1 in double.
      if (!(c > 0 && c < 1)) c = 0.5;
    }
    d.targets.push_back(z[0]);
    d.u.push_back(z[1]);
    d.v.push_back(z[2]);
  }
  // This adds one draw beyond n, so draws(4000, 7) holds 4001 and callers must read the size from
  // the vectors.
  d.u.push_back(0.8811);  // where the sampler's Newton iteration cycles
  d.v.push_back(0.8169);
  d.targets.push_back(0.6229);
  return d;
}

std::vector<double> solve(const Draws& d, Parameters p, int threads,
                          std::vector<int32_t>* evaluations = nullptr) {
  const auto n = static_cast<std::int64_t>(d.targets.size());
  // No valid w is -7, so a slot the call leaves unwritten shows up in the comparisons.
  std::vector<double> w(n, -7);
  if (evaluations) evaluations->assign(n, -1);
  const tarpo_run_options options = tarpo_test::threads(threads);
  EXPECT_EQ(
      tarpo_nested_gumbel_draws(n, d.targets.data(), d.u.data(), d.v.data(), p.outer, p.inner,
                                w.data(), evaluations ? evaluations->data() : nullptr, &options),
      TARPO_OK);
  return w;
}

TEST(NestedGumbelDraws, EveryDrawIsWithin1e12OfTheLongDoubleRootOrResidual) {
  for (const Parameters p : kGrid) {
    SCOPED_TRACE(std::to_string(p.outer) + ", " + std::to_string(p.inner));
    const Draws d = draws(4000, 7);
    std::vector<int32_t> evaluations;
    const std::vector<double> w = solve(d, p, 1, &evaluations);
    int failures = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      const long double root = bisected_root(d.targets[i], d.u[i], d.v[i], p.outer, p.inner);
      const long double residual =
          std::fabs(conditional(d.u[i], d.v[i], w[i], p.outer, p.inner) - d.targets[i]);
      // Writing the test as a negated "within tolerance" makes a NaN count as a failure. The
      // counter advances only for failing draws, so all are counted but only the first five are
      // printed.
      if (!(std::fabs(w[i] - root) <= 1e-12L || residual <= kResidualTolerance) &&
          ++failures <= 5) {
        ADD_FAILURE() << "u " << d.u[i] << " v " << d.v[i] << " target " << d.targets[i] << ": "
                      << w[i] << " vs " << static_cast<double>(root) << " residual "
                      << static_cast<double>(residual);
      }
      EXPECT_LE(evaluations[i], 200);
    }
    EXPECT_EQ(failures, 0);
  }
}

TEST(NestedGumbelDraws, AreBitIdenticalForEveryThreadCount) {
  const Draws d = draws(5000, 8);
  const std::vector<double> one = solve(d, kGrid[1], 1);
  // Three workers cannot split 5001 draws into powers of two, and 0 asks for every available
  // processor.
  for (int threads : {3, 0}) {
    const std::vector<double> many = solve(d, kGrid[1], threads);
    EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0);
  }
}

TEST(NestedGumbelDraws, AgreeWithTheSamplerWhereItConverges) {
  Draws d = draws(2000, 9);
  // The sampler takes its scalars by address, so the count, parameters and tolerances need named
  // variables.
  int n = static_cast<int>(d.targets.size());
  for (const Parameters p : kGrid) {
    std::vector<double> sampled(n);
    std::vector<int> status(n);
    double outer = p.outer, inner = p.inner, step_tol = 1e-12, residual_tol = 1e-12;
    int max_iter = 100;
    getRandomW_B6(d.targets.data(), &n, d.u.data(), d.v.data(), &outer, &inner, sampled.data(),
                  &step_tol, &residual_tol, &max_iter, status.data());
    const std::vector<double> w = solve(d, p, 1);
    // A converged Newton iterate lies within about its residual over the
    // density of the root: where the distribution is flat (targets near 1)
    // that exceeds the bracket's 1e-12.
    for (int i = 0; i < n; ++i) {
      if (status[i] == TARPO_NEWTON_CONVERGED) {
        double prob = 0;
        double density = 0;
        CondB6Prob(d.u[i], d.v[i], sampled[i], outer, inner, &prob, &density);
        // Dividing the residual by the density turns an error in probability into one in w. At
        // density 0.001 the allowance is 1e-11 + 4e-12 / 0.001 = 4.01e-9.
        EXPECT_NEAR(w[i], sampled[i], 1e-11 + 4 * residual_tol / density)
            << i << " target " << d.targets[i] << " density " << density;
      }
    }
  }
}

TEST(NestedGumbelDraws, FollowTheDataRulesPerDraw) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Each column is one draw with at most one unusual value. Targets 0 and 1 are legal and map to w
  // = 0 and 1, whereas u = 0 or 1 gives NaN.
  const Draws d{{0, 1, -0.1, 1.5, kNaN, 0.5, 0.5, 0.5},
                {0.5, 0.5, 0.5, 0.5, 0.5, 0, 1, kNaN},
                {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}};
  const std::vector<double> w = solve(d, {1, 1}, 1);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 1);
  for (std::size_t i = 2; i < w.size(); ++i) EXPECT_TRUE(std::isnan(w[i])) << i;
}

class NestedGumbelArguments : public tarpo_test::Recorded_messages {};

TEST_F(NestedGumbelArguments, OutsideTheDomainAreRejectedByName) {
  const double a[1] = {0.5};
  double w[1] = {-7};
  struct Case {
    double outer, inner;
    const char* message;
  };
  // The infinite pair expects the message about outer although inner is infinite too, which fixes
  // the order of the checks.
  const Case cases[] = {
      {0.9, 2, "tarpo_nested_gumbel_draws: outer must be finite and at least 1"},
      {HUGE_VAL, HUGE_VAL, "tarpo_nested_gumbel_draws: outer must be finite and at least 1"},
      {std::nan(""), 2, "tarpo_nested_gumbel_draws: outer must be finite and at least 1"},
      {3, 2, "tarpo_nested_gumbel_draws: inner must be finite and at least outer"},
      {2, std::nan(""), "tarpo_nested_gumbel_draws: inner must be finite and at least outer"},
  };
  for (const Case& c : cases) {
    messages.clear();
    EXPECT_EQ(tarpo_nested_gumbel_draws(1, a, a, a, c.outer, c.inner, w, nullptr, nullptr),
              TARPO_INVALID_ARGUMENT);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
  messages.clear();
  EXPECT_EQ(tarpo_nested_gumbel_draws(1, a, nullptr, a, 2, 3, w, nullptr, nullptr),
            TARPO_INVALID_ARGUMENT);
  EXPECT_EQ(tarpo_nested_gumbel_draws(-1, a, a, a, 2, 3, w, nullptr, nullptr),
            TARPO_INVALID_ARGUMENT);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"tarpo_nested_gumbel_draws: u must not be NULL",
                                      "tarpo_nested_gumbel_draws: n must be at least 0"}));
  // Neither the bad parameters nor the null pointer and negative count may touch the output.
  EXPECT_EQ(w[0], -7);
}

}  // namespace
