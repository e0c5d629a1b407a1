// The sampler's evaluation of the conditional distribution against the
// pair's, and its draws against a literal transcription of the solver
// that calls CondB6Prob at every step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "archimedean/nested_gumbel.h"
#include "literal_newton.h"
#include "tarpo.h"

namespace {

using tarpo::archimedean::nested_gumbel_pair;
using tarpo::archimedean::NestedGumbelDraw;

struct Parameters {
  double outer, inner;
};

// Proper nestings, the independent case, and improper ones.
const Parameters kParameters[] = {{1.5, 2.5}, {1, 1}, {1.2, 1.2}, {2, 6}, {3, 1.5}, {0.7, 2}};

// The draw forms the powers of X once per draw and then does the pair's
// arithmetic: its steps must give CondB6Prob's bits, at the ends too.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(NestedGumbelDraw, GivesThePairsBits) {
  const double ws[] = {1e-30, 1e-12,    1e-3,      0.1, 0.3, 0.5,  0.7, 0.9,
                       0.999, 1 - 1e-9, 1 - 1e-15, 1,   0,   -0.5, 1.5, NAN};
  const double us[] = {0.01, 0.3, 0.5, 0.97};
  for (const Parameters& p : kParameters) {
    for (double u : us) {
      for (double v : us) {
        const auto pair = nested_gumbel_pair(u, v, p.outer, p.inner);
        const NestedGumbelDraw draw(pair);
        for (double w : ws) {
          SCOPED_TRACE(testing::Message() << "outer " << p.outer << " inner " << p.inner << " u "
                                          << u << " v " << v << " w " << w);
          const auto expected = pair(w);
          const auto actual = draw(w);
          EXPECT_TRUE(same(actual.value, expected.value)) << actual.value << " " << expected.value;
          EXPECT_TRUE(same(actual.slope, expected.slope)) << actual.slope << " " << expected.slope;
        }
      }
    }
  }
}

using tarpo::reference::LiteralTarget;

// A stopping test decided by rounding: the literal's last step or residual
// lies within a part in 10^4 of its tolerance.
bool at_a_threshold(const LiteralTarget& d, double step_tol, double residual_tol) {
  return std::fabs(d.step / step_tol - 1) < 1e-4 || std::fabs(d.residual / residual_tol - 1) < 1e-4;
}

// How far a root may move when the function values differ by a few ulp: a
// value error of 64 eps moves the root by 64 eps / slope, which is large where
// the distribution is flat (targets near 1, w near 1); elsewhere 1e-12 bounds
// the differences of converged and of capped iterations alike.
double root_tolerance(double w, double u, double v, const Parameters& p) {
  double prob = 0;
  double deriv = 0;
  CondB6Prob(u, v, w, p.outer, p.inner, &prob, &deriv);
  return 1e-12 + 64 * DBL_EPSILON / std::fabs(deriv);
}

// Draws from both paths agree within root_tolerance, and the codes agree
// except where a tolerance test sits on its threshold.
TEST(GetRandomW_B6, DrawsMatchTheLiteralSolver) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> targets = {0, 1e-300, 1e-12, 1, 1 - 1e-16, NAN, -0.1, 1.1};
  std::vector<double> u(targets.size(), 0.4);
  std::vector<double> v(targets.size(), 0.6);
  for (int i = 0; i < 2000; ++i) {
    targets.push_back(unit(random));
    u.push_back(0.005 + 0.99 * unit(random));
    v.push_back(0.005 + 0.99 * unit(random));
  }
  struct Controls {
    double step_tol, residual_tol;
    int max_iter;
  };
  const Controls controls[] = {{1e-10, 1e-9, 100}, {1e-12, 1e-12, 100}, {1e-6, 1e-12, 5}};
  int count = static_cast<int>(targets.size());
  for (Parameters p : kParameters) {
    for (Controls c : controls) {
      std::vector<double> w(targets.size());
      std::vector<int> status(targets.size());
      getRandomW_B6(targets.data(), &count, u.data(), v.data(), &p.outer, &p.inner, w.data(),
                    &c.step_tol, &c.residual_tol, &c.max_iter, status.data());
      int threshold_cases = 0;
      for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(testing::Message()
                     << "outer " << p.outer << " inner " << p.inner << " step_tol " << c.step_tol
                     << " target " << targets[i] << " u " << u[i] << " v " << v[i]);
        const LiteralTarget expected = tarpo::reference::literal_draw(
            targets[i], u[i], v[i], p.outer, p.inner, {c.step_tol, c.residual_tol, c.max_iter});
        if (at_a_threshold(expected, c.step_tol, c.residual_tol)) {
          ++threshold_cases;
          continue;
        }
        EXPECT_EQ(status[i], expected.code);
        if (std::isnan(expected.x)) {
          EXPECT_TRUE(std::isnan(w[i]));
        } else if (expected.code != 0 || c.max_iter <= 5) {
          // A hundred steps that never settle (a target the distribution does
          // not reach) amplify any rounding difference: compare codes only.
          EXPECT_NEAR(w[i], expected.x, root_tolerance(expected.x, u[i], v[i], p));
        }
      }
      EXPECT_LT(threshold_cases, 20);
    }
  }
}

}  // namespace
