// empirfunc on sorted and unsorted values and samples, NaN and infinities
// included, against the merge walk written out plainly.
#include "fuzz_input.h"

// Decodes both arrays, works out the expected steps separately, then calls empirfunc and compares
// element by element.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  int n_values = in.size(48);
  int n_sample = in.size(48);
  fuzz::HostArray<double> values(n_values), sample(n_sample);
  for (double& v : values) v = in.any_double();
  for (double& s : sample) s = in.any_double();
  const int order = in.byte();
  auto by_value = [](double a, double b) { return a < b; };  // NaNs may stay anywhere
  if (order & 1) std::sort(values.begin(), values.end(), by_value);
  if (order & 2) std::sort(sample.begin(), sample.end(), by_value);

  fuzz::HostArray<int> steps(n_values), expected(n_values);
  // Both arrays start with the same negative fill, -1, -2, -3 and so on. No sample index is
  // negative, so an element the walk never reaches matches only if empirfunc leaves it alone.
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = expected[i] = -1 - static_cast<int>(i);
  if (n_values > 0 && n_sample > 0) {
    std::size_t i = 0;
    // i never moves back. Values {1, 3} with sample {2, 4} give steps {0, 1}. A NaN value fails
    // the comparison, so it and the values after it keep their fill.
    for (std::size_t j = 0; j < sample.size() && i < values.size(); ++j)
      while (i < values.size() && sample[j] > values[i]) expected[i++] = static_cast<int>(j);
  }

  fuzz::failures.clear();
  empirfunc(values.data(), sample.data(), &n_values, &n_sample, steps.data());
  fuzz::require(fuzz::failures.count == 0, "empirfunc has no failure");
  fuzz::require(std::equal(steps.begin(), steps.end(), expected.begin()),
                "empirfunc agrees with the merge walk");
  return 0;
}
