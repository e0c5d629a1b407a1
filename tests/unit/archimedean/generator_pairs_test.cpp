// The derivative pairs that the inversion evaluates against the exported
// single derivatives, bit for bit, and inverseDerivPhiBB against a literal
// transcription of its loop that examines the family code at every step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "archimedean/generator_catalogue.h"
#include "literal_newton.h"
#include "tarpo.h"

namespace {

namespace archimedean = tarpo::archimedean;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// NaNs of either sign compare as NaN; every other value bit for bit.
bool identical(double a, double b) { return (std::isnan(a) && std::isnan(b)) || same_bits(a, b); }

using tarpo::reference::literal_pair;

archimedean::ValueAndSlope pair_of(int family, double t, double delta, double theta) {
  switch (family) {
    case 1:
      return archimedean::phi_prime_pair_bb1(t, delta, theta);
    case 2:
      return archimedean::phi_prime_pair_bb2(t, delta, theta);
    case 3:
      return archimedean::phi_prime_pair_bb3(t, delta, theta);
    case 6:
      return archimedean::phi_prime_pair_bb6(t, delta, theta);
    case 7:
      return archimedean::phi_prime_pair_bb7(t, delta, theta);
    case 8:
      return archimedean::phi_prime_pair_gumbel(t, delta);
    default:
      return archimedean::kendall_pair_gumbel(t, delta);
  }
}

const int kFamilies[] = {1, 2, 3, 6, 7, 8, 9};
const double kParameters[] = {-1.5, 0, 0.5, 1, 2, 3.7};

// The pairs form their shared parts once; they must still give the bits of
// the single routines, at the ends and outside (0, 1) as well.
TEST(GeneratorPairs, PairsEqualTheSinglesBitForBit) {
  const double ts[] = {0, 1e-300, 1e-9, 0.1, 0.5, 0.9, 1 - 1e-12, 1, -0.3, 1.7, INFINITY, NAN};
  for (int family : kFamilies) {
    for (double delta : kParameters) {
      for (double theta : kParameters) {
        for (double t : ts) {
          SCOPED_TRACE(testing::Message() << "family " << family << " t " << t << " delta " << delta
                                          << " theta " << theta);
          const archimedean::ValueAndSlope pair = pair_of(family, t, delta, theta);
          double g = 0;
          double slope = 0;
          literal_pair(family, t, delta, theta, g, slope);
          EXPECT_TRUE(identical(pair.value, g)) << pair.value << " " << g;
          EXPECT_TRUE(identical(pair.slope, slope)) << pair.slope << " " << slope;
        }
      }
    }
  }
}

TEST(InverseDerivPhiBB, MatchesTheLiteralLoopBitForBit) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.02, 0.98);
  struct Setting {
    double delta, theta;
  };
  const Setting settings[] = {{1.5, 2}, {2, 1}, {0.7, 3}, {3, 0.4}};
  struct Controls {
    double step_tol, residual_tol;
    int max_iter;
  };
  const Controls controls[] = {{1e-10, 1e-9, 100}, {1e-14, 1e-14, 60}, {1e-6, 1e-12, 3}};
  for (int family : {1, 2, 3, 6, 7, 8, 9, 0, 4, 5, -1, 10}) {
    for (Setting p : settings) {
      std::vector<double> targets = {NAN, 0, -1e300, 1e300};
      for (int i = 0; i < 300; ++i) {
        double g = 0;
        double slope = 0;
        literal_pair(family == 0 ? 8 : family, unit(random), p.delta, p.theta, g, slope);
        targets.push_back(std::isfinite(g) ? g : 0.5);
      }
      int count = static_cast<int>(targets.size());
      for (Controls c : controls) {
        SCOPED_TRACE(testing::Message() << "family " << family << " delta " << p.delta << " theta "
                                        << p.theta << " step_tol " << c.step_tol);
        std::vector<double> expected_t(targets.size());
        std::vector<int> expected_status(targets.size());
        tarpo::reference::literal_inversion(targets.data(), count, p.delta, p.theta, family,
                                            {c.step_tol, c.residual_tol, c.max_iter},
                                            expected_t.data(), expected_status.data());
        std::vector<double> t(targets.size());
        std::vector<int> status(targets.size());
        inverseDerivPhiBB(targets.data(), &count, &p.delta, &p.theta, t.data(), &family,
                          &c.step_tol, &c.residual_tol, &c.max_iter, status.data());
        for (std::size_t i = 0; i < targets.size(); ++i) {
          ASSERT_TRUE(identical(t[i], expected_t[i]))
              << "target " << i << ": " << t[i] << " " << expected_t[i];
          ASSERT_EQ(status[i], expected_status[i]) << "target " << i;
        }
      }
    }
  }
}

}  // namespace
