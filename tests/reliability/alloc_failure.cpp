// Allocation failure at every point a call reaches.  For each host routine and
// input below, the call is first run to count the allocations it makes; then,
// for every n up to that count, it runs again with the n-th allocation
// failing.  Each such call must either fall back and give the reference
// result, or report "out of memory" with nothing leaked, no output beyond what
// the reference wrote and no console text beyond the reference's; the next
// call must give the reference result again.  Each case runs with a handler
// installed and with the default report on standard error.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fail_alloc.h"
#include "routines.h"

namespace {

// main() fills this table once with load_routines(), and the scenario lambdas read it when they
// are called. check_handlers_released_at_unload() unloads the library and opens it again without
// refilling the table, so nothing may call through it after that check.
tarpo_routines lib;

// What a call writes through its output pointers. A routine that has no outputs of one type leaves
// that vector empty, so the same comparisons serve every scenario.
struct Outputs {
  std::vector<double> doubles;
  std::vector<int> ints;
};

// One call with fixed inputs. `initial` sets both the length of the outputs and the values they
// hold before the call; run() copies it each time, so every repetition starts from the same state.
struct Scenario {
  const char* name;
  Outputs initial;
  std::function<void(Outputs&)> call;
};

// All that can be observed of one call: outputs, both console streams, what the handler received,
// how many allocations were requested, and how many more blocks are live after it than before.
struct Run {
  Outputs outputs;
  std::string out;
  std::string err;
  std::string message;
  int messages = 0;
  long allocations = 0;
  long leaked = 0;
};

// The handler copies into fixed storage: it must not allocate itself.
struct Recorded {
  char message[256];
  int calls;
} recorded;

// Keeps the last message and counts the calls, so that exercise() can require exactly one report.
// The context is ignored, and a message longer than the buffer is cut.
void record(const char* message, void*) {
  std::snprintf(recorded.message, sizeof recorded.message, "%s", message);
  ++recorded.calls;
}

// Shared by every capture in this program and overwritten by the next one, so callers copy the
// texts into strings first. At file scope its two 64 KiB buffers stay off the stack.
host_capture capture;

// Makes one call with allocation number `fail_at` failing; kCountOnly lets all succeed. The order
// of the steps keeps the harness's own allocations out of the armed stretch, where they would be
// counted or made to fail.
Run run(const Scenario& scenario, long fail_at) {
  Run result;
  result.outputs = scenario.initial;
  recorded.calls = 0;
  recorded.message[0] = '\0';
  // Opening the capture creates temporary files, which may allocate. It therefore comes before the
  // first block count, and capture_end() comes after the second.
  capture_begin(&capture);
  const long before = fail_alloc::live_blocks();
  fail_alloc::arm(fail_at);
  scenario.call(result.outputs);
  // Disarmed directly after the call: the string copies below allocate and must not meet the
  // injected failure.
  result.allocations = fail_alloc::disarm();
  result.leaked = fail_alloc::live_blocks() - before;
  capture_end(&capture);
  result.out = capture.out;
  result.err = capture.err;
  result.message = recorded.message;
  result.messages = recorded.calls;
  return result;
}

// Compares bytes, so a NaN result equals the same NaN and -0 differs from 0. Empty vectors are
// settled first because their data() may be null, which memcmp() must not be given even for length
// 0.
bool same_doubles(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool same_outputs(const Outputs& a, const Outputs& b) {
  return same_doubles(a.doubles, b.doubles) && a.ints == b.ints;
}

// Every output element is either what the host put there or what the
// reference call wrote: nothing else was written.
bool within_reference(const Outputs& got, const Outputs& initial, const Outputs& reference) {
  // The three vectors have equal lengths because every run starts from a copy of `initial` and the
  // routines write in place, so one index serves them all.
  for (std::size_t i = 0; i < got.doubles.size(); ++i) {
    const double g = got.doubles[i];
    if (std::memcmp(&g, &initial.doubles[i], sizeof g) != 0 &&
        std::memcmp(&g, &reference.doubles[i], sizeof g) != 0)
      return false;
  }
  for (std::size_t i = 0; i < got.ints.size(); ++i) {
    if (got.ints[i] != initial.ints[i] && got.ints[i] != reference.ints[i]) return false;
  }
  return true;
}

// compare() stops at the end of `text`, so a text shorter than the prefix does not match. An empty
// prefix matches everything, which accepts a failing call that printed nothing.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// An allocation number that no call reaches: the run counts its allocations and none fails.
constexpr long kCountOnly = LONG_MAX;

// `points` equals `reported` plus `fell_back`, since each failing run adds to exactly one of them.
struct Tally {
  long points = 0;
  long reported = 0;
  long fell_back = 0;
};

// Sweeps the failing allocation over one scenario. `with_handler` must agree with the handler
// main() has installed, because it selects where the memory report is looked for.
Tally exercise(const Scenario& scenario, bool with_handler) {
  Tally tally;
  run(scenario, kCountOnly);  // warm-up: lazily built runtime state stays out of the counts
  const Run reference = run(scenario, kCountOnly);
  CHECK(reference.leaked == 0);
  // The default report has a prefix and a newline; the handler receives the bare text "out of
  // memory".
  const std::string memory_on_stderr = "tarpo: out of memory\n";
  // A call that makes 3 allocations is run with n = 1, 2 and 3; one that makes none skips the
  // loop.
  for (long n = 1; n <= reference.allocations; ++n) {
    const Run failing = run(scenario, n);
    ++tally.points;
    // Reaching n shows that the failure was really injected. A smaller count would mean that the
    // call took another path than the reference.
    CHECK(failing.allocations >= n);
    CHECK(failing.leaked == 0);
    const bool same = same_outputs(failing.outputs, reference.outputs) &&
                      failing.out == reference.out && failing.err == reference.err &&
                      failing.message == reference.message;
    // Without a handler, standard error must hold the report and nothing else. `same` and
    // `reported` can both be true when the reference call itself ends in a memory report, and such
    // a point is tallied as a fallback.
    const bool reported = with_handler ? failing.messages == 1 && failing.message == "out of memory"
                                       : failing.err == memory_on_stderr;
    if (!(same || reported)) {
      std::fprintf(stderr,
                   "%s: allocation %ld: neither the reference nor a memory report\n"
                   "  stdout [%s], expected [%s]\n  stderr [%s]\n  message [%s]\n",
                   scenario.name, n, failing.out.c_str(), reference.out.c_str(),
                   failing.err.c_str(), failing.message.c_str());
    }
    CHECK(same || reported);
    if (same) {
      ++tally.fell_back;
    } else {
      ++tally.reported;
      // A call that gave up may have finished part of its work, but each element and each printed
      // character must be one the reference also produced.
      CHECK(within_reference(failing.outputs, scenario.initial, reference.outputs));
      CHECK(starts_with(reference.out, failing.out));
    }
    // A failure must leave no damaged state in the library, so the same call is repeated at once
    // with every allocation allowed.
    const Run next = run(scenario, kCountOnly);
    CHECK(same_outputs(next.outputs, reference.outputs));
    CHECK(next.out == reference.out && next.err == reference.err);
  }
  return tally;
}

// ---- inputs ---------------------------------------------------------------

std::vector<int> permutation(int n) {
  // For n = 10 this gives 3, 0, 7, 4, 1, 8, 5, 2, 9, 6: each rank from 0 to n - 1 once.
  std::vector<int> ranks(n);
  for (int i = 0; i < n; ++i) ranks[i] = (7 * i + 3) % n;  // n coprime with 7
  return ranks;
}

// The generator's seed is fixed, so repeated calls within a run see the same order.
std::vector<int> shuffled(int n) {
  std::vector<int> ranks(n);
  std::iota(ranks.begin(), ranks.end(), 0);
  std::shuffle(ranks.begin(), ranks.end(), std::mt19937(17));
  return ranks;
}

// These inputs are built before main() starts, so their allocations never fall inside an armed
// call.
const std::vector<int> ranks_small = permutation(10);
const std::vector<int> ranks_large = permutation(1000);
// Rank 5 lies outside 0 to 2 and sends rho_EC down its range error path.
const std::vector<int> ranks_bad = {0, 5, 2};
// A size at which the pairwise count would take minutes: without its scratch
// buffer tau_EC must stay near n log n.
const std::vector<int> ranks_huge = shuffled(1000000);
// The routines take sizes by address, so each size needs a named object.
const int n_small = 10, n_large = 1000, n_bad = 3, n_huge = 1000000;

// kreg: 20 design points in 2 coordinates, 5 evaluation points.
const int n_design = 20, n_dims = 2, n_eval = 5;
// Scatters values over [0, scale) without a random generator: for n = 20 and scale = 3, element 1
// is 3 * 17 / 20 = 2.55. A count that shares no factor with 37 gives distinct values.
std::vector<double> grid(int n, double scale) {
  std::vector<double> values(n);
  for (int i = 0; i < n; ++i) values[i] = scale * ((i * 37) % n) / n;
  return values;
}
const std::vector<double> design = grid(n_design * n_dims, 1.0);
const std::vector<double> responses = grid(n_design, 3.0);
const std::vector<double> evaluation = grid(n_eval * n_dims, 0.9);
const int code_epanechnikov = 4, code_box = 1, code_bad = 8, no_dims = 0, minus_one = -1;
const double bandwidth = 0.5;

void kreg_into(Outputs& o, const int* dims, const int* eval, const int* code) {
  lib.kreg(design.data(), responses.data(), evaluation.data(), o.doubles.data(), &n_design, dims,
           eval, code, &bandwidth);
}

const std::vector<double> ascending = {0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75};
const std::vector<double> sample = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
const int n_ascending = 8;
std::vector<int> cells = {1, 2, 3, 4, 5, 6, 7, 8, 9};
int n_cells = 3;
const std::vector<double> grid_lines = {0.0, 0.2, 0.4, 0.6, 1.0};
const std::vector<int> y_index = {0, 1, 2, 3, 4};
const std::vector<double> queries = {0.5, 1.0, 1.34, -0.2};
const int n_grid = 5, n_queries = 4;
const std::vector<double> breaks = {0, 1, 2, 3};
const int n_bins = 3;
const double shift = 0.5;
// The coordinates fall into the unit bins 0, 1 and 2, with two, one and two points, which matches
// the three slots.
std::vector<double> coords = {0.1, 0.5, 1.2, 2.7, 2.9};
std::vector<double> heights = {3, 5, 4, 1, 2};
int n_slots = 3, n_points = 5;
std::vector<double> targets = {-2, -2.5, -3};
std::vector<double> probabilities = {0.2, 0.5, 0.8};
std::vector<double> us = {0.3, 0.5, 0.7}, vs = {0.4, 0.6, 0.2};
int n_targets = 3, family_gumbel = 8, max_iter = 50;
double delta = 2.0, theta = 1.5, step_tol = 1e-10, residual_tol = 1e-10;
double outer = 2.0, inner = 3.0;

// The lambdas capture nothing and use only objects at file scope, so the table can be rebuilt for
// each pass of main().
std::vector<Scenario> scenarios() {
  const double h = -1.0;
  return {
      {"rho_EC",
       {{h}, {}},
       [](Outputs& o) {
         lib.rho_EC(nullptr, nullptr, ranks_small.data(), &n_small, &o.doubles[0]);
       }},
      {"rho_EC bad rank",
       {{h}, {}},
       [](Outputs& o) { lib.rho_EC(nullptr, nullptr, ranks_bad.data(), &n_bad, &o.doubles[0]); }},
      {"tau_EC",
       {{h}, {}},
       [](Outputs& o) {
         lib.tau_EC(nullptr, nullptr, ranks_small.data(), &n_small, &o.doubles[0]);
       }},
      {"tau_EC large",
       {{h}, {}},
       [](Outputs& o) {
         lib.tau_EC(nullptr, nullptr, ranks_large.data(), &n_large, &o.doubles[0]);
       }},
      {"tau_EC 1e6",
       {{h}, {}},
       [](Outputs& o) { lib.tau_EC(nullptr, nullptr, ranks_huge.data(), &n_huge, &o.doubles[0]); }},
      {"kreg",
       {std::vector<double>(n_eval, h), {}},
       [](Outputs& o) { kreg_into(o, &n_dims, &n_eval, &code_epanechnikov); }},
      {"kreg division by zero",
       {std::vector<double>(n_eval, h), {}},
       [](Outputs& o) { kreg_into(o, &no_dims, &n_eval, &code_box); }},
      {"kreg bad kernel",
       {std::vector<double>(n_eval, h), {}},
       [](Outputs& o) { kreg_into(o, &n_dims, &n_eval, &code_bad); }},
      {"kreg negative size",
       {std::vector<double>(n_eval, h), {}},
       [](Outputs& o) { kreg_into(o, &minus_one, &n_eval, &code_epanechnikov); }},
      {"empirfunc",
       {{}, std::vector<int>(n_ascending, -1)},
       [](Outputs& o) {
         lib.empirfunc(ascending.data(), sample.data(), &n_ascending, &n_ascending, o.ints.data());
       }},
      {"empircop",
       {{}, std::vector<int>(9, -1)},
       [](Outputs& o) { lib.empircop(&n_cells, cells.data(), o.ints.data()); }},
      {"interpcopR",
       {std::vector<double>(n_queries, h), {}},
       [](Outputs& o) {
         lib.interpcopR(grid_lines.data(), grid_lines.data(), y_index.data(), &n_grid,
                        queries.data(), queries.data(), &n_queries, o.doubles.data());
       }},
      {"jointDensity",
       {std::vector<double>(9, 0.0), {}},
       [](Outputs& o) {
         lib.jointDensity(sample.data(), ascending.data(), &n_ascending, breaks.data(),
                          breaks.data(), &n_bins, nullptr, o.doubles.data(), &shift, &shift);
       }},
      {"get2peaks",
       {std::vector<double>(6, h), {0}},
       [](Outputs& o) {
         // get2peaks needs an address here, but the value is not compared. The six doubles hold
         // the three largest heights, then the three second ones.
         double unused = 0;
         lib.get2peaks(coords.data(), heights.data(), o.doubles.data(), o.doubles.data() + 3,
                       &n_slots, &unused, &n_points, o.ints.data());
       }},
      {"inverseDerivPhiBB",
       {std::vector<double>(3, h), std::vector<int>(3, -1)},
       [](Outputs& o) {
         lib.inverseDerivPhiBB(targets.data(), &n_targets, &delta, &theta, o.doubles.data(),
                               &family_gumbel, &step_tol, &residual_tol, &max_iter, o.ints.data());
       }},
      {"getRandomW_B6",
       {std::vector<double>(3, h), std::vector<int>(3, -1)},
       [](Outputs& o) {
         lib.getRandomW_B6(probabilities.data(), &n_targets, us.data(), vs.data(), &outer, &inner,
                           o.doubles.data(), &step_tol, &residual_tol, &max_iter, o.ints.data());
       }},
  };
}

// tau_EC's fallbacks when several allocations fail: its two copies (the
// first allocation), then also the spare merge buffer (the third), then also
// the one copy (the second), which leaves the pairwise count, tried only on
// the smaller sample.  Each gives the reference result and console line.
void check_tau_without_scratch() {
  // Bit k of `pattern` makes allocation k + 1 fail, so 0b101 fails the first and the third.
  struct Case {
    const std::vector<int>* ranks;
    const int* n;
    unsigned long long pattern;
  } const cases[] = {
      {&ranks_large, &n_large, 0b1},  {&ranks_large, &n_large, 0b101},
      {&ranks_large, &n_large, 0b11}, {&ranks_huge, &n_huge, 0b1},
      {&ranks_huge, &n_huge, 0b101},
  };
  for (const Case& c : cases) {
    double reference = -1.0, value = -1.0;
    capture_begin(&capture);
    lib.tau_EC(nullptr, nullptr, c.ranks->data(), c.n, &reference);
    capture_end(&capture);
    const std::string reference_out = capture.out;
    // Taken after the reference text has been copied and compared only after capture_end() has
    // closed its files, so neither shows up as a leak.
    const long before = fail_alloc::live_blocks();
    capture_begin(&capture);
    fail_alloc::arm_pattern(c.pattern);
    lib.tau_EC(nullptr, nullptr, c.ranks->data(), c.n, &value);
    const long allocations = fail_alloc::disarm();
    capture_end(&capture);
    if (std::memcmp(&value, &reference, sizeof value) != 0 || capture.out != reference_out) {
      std::fprintf(stderr, "tau_EC n %d pattern %llx: %.17g [%s], expected %.17g [%s]\n", *c.n,
                   c.pattern, value, capture.out, reference, reference_out.c_str());
    }
    CHECK(std::memcmp(&value, &reference, sizeof value) == 0);
    CHECK(capture.out == reference_out && std::string(capture.err).empty());
    // With the first allocation refused, a second request proves that a fallback was tried.
    CHECK(allocations >= 2 && fail_alloc::live_blocks() == before);
  }
}

// Installing handlers allocates; unloading the library must release all of it.
void check_handlers_released_at_unload(const char* path) {
  // Eight distinct addresses make each installation a different pair of handler and context.
  static int contexts[8];
  const long before = fail_alloc::live_blocks();
  for (int& context : contexts) lib.set_handler(record, &context);
  lib.set_handler(nullptr, nullptr);
  dlclose(host_library);
  CHECK(fail_alloc::live_blocks() == before);
  // Opened again so that host_finish() has a valid handle to close.
  host_library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  CHECK(host_library != nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  host_open(argc, argv);
  load_routines(&lib);
  long total = 0;
  for (const bool with_handler : {true, false}) {
    // Set once for a whole pass and left in place through every exercise() call below.
    lib.set_handler(with_handler ? record : nullptr, nullptr);
    for (const Scenario& scenario : scenarios()) {
      const Tally tally = exercise(scenario, with_handler);
      total += tally.points;
      if (with_handler) {
        std::printf("%-22s %ld allocation points: %ld reported out of memory, %ld fell back\n",
                    scenario.name, tally.points, tally.reported, tally.fell_back);
      }
    }
  }
  lib.set_handler(nullptr, nullptr);
  check_tau_without_scratch();
  std::printf("allocation failure points covered: %ld\n", total);
  // Last of the checks, because the routine pointers are not loaded again after it.
  check_handlers_released_at_unload(argv[1]);
  return host_finish();
}
