// Every routine from 8 threads at once, each on inputs of its own, compared
// bit for bit with the single-threaded results; in three phases: with the
// default report on standard error, with a handler installed, and while
// another thread keeps swapping the handler.  Each failure must be reported
// exactly once, and every console line must come out whole.  Then handler
// removal: a host frees a handler's context as soon as removal returns.
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "routines.h"

namespace {

// Filled by load_routines in main before the first Workload runs. The threads share it without a
// lock, because after that they only call through its pointers.
tarpo_routines lib;
constexpr int kThreads = 8;
constexpr int kRounds = 40;
// The failing calls in one Workload::run: rho_EC with a rank out of range, rho_EC with no rows,
// and kreg with no coordinates. Adding or removing a failing call there means changing this
// number, since the report counts are checked against it.
constexpr int kFailuresPerRun = 3;

// Compares bytes rather than values, so a NaN equals the same NaN and -0 differs from 0. The empty
// case returns early because data() may then be null.
bool same_doubles(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

struct Results {
  std::vector<double> doubles;
  std::vector<int> ints;
  bool operator==(const Results& other) const {
    return same_doubles(doubles, other.doubles) && ints == other.ints;
  }
};

// One thread's inputs: sizes and values depend on its index.
struct Workload {
  explicit Workload(int index);
  Results run() const;

  int n;
  std::vector<int> ranks, bad_ranks, cells;
  std::vector<double> values, sample, grid_lines, queries, design, responses, evaluation;
  std::vector<int> y_index;
  std::vector<double> coords, heights, targets, probabilities, us, vs;
  double parameter;
};

// Index 0 gives n = 20 and parameter 1.5, index 7 gives n = 69 and parameter 3.25. No two threads
// share a size, so results mixed up between threads would show.
Workload::Workload(int index) : n(20 + 7 * index), parameter(1.5 + 0.25 * index) {
  for (int i = 0; i < n; ++i) {
    // The values stay within 0 to n - 1. They form a permutation whenever 11 does not divide n;
    // for index 5, n is 55 and just 5, 16, 27, 38 and 49 occur, eleven times each.
    ranks.push_back((i * 11 + index) % n);
    values.push_back((i + 0.5) / n);
    sample.push_back((i + 0.25 + 0.1 * index) / n);
    coords.push_back(0.3 * i);
    heights.push_back(std::sin(i + index));
  }
  bad_ranks = ranks;
  // One entry is pushed to n or above, past the largest valid rank: for index 0, entry 10 becomes
  // 20.
  bad_ranks[n / 2] = n + index;
  for (int i = 0; i < 16; ++i) cells.push_back((i * 5 + index) % 7);
  grid_lines = {0.0, 0.2, 0.4, 0.6, 1.0};
  // The second entry runs through 1 to 4 (index 0 gives 2, index 3 gives 1), so it stays a valid
  // position among the five grid lines.
  y_index = {0, (1 + index) % 4 + 1, 2, 3, 4};
  // The last query, 1.34, lies beyond the last grid line at 1.0, so the edge of the table is
  // exercised too.
  queries = {0.1 * index, 0.5, 0.9, 1.0, 1.34};
  const int n_design = 25;
  for (int i = 0; i < 2 * n_design; ++i) design.push_back(std::fmod(0.37 * i + 0.1 * index, 1.0));
  for (int i = 0; i < n_design; ++i) responses.push_back(i % 5 + index);
  for (int i = 0; i < 2 * 6; ++i) evaluation.push_back(std::fmod(0.23 * i + 0.05 * index, 1.0));
  targets = {-2.0 - index, -3.0, -1.5};
  probabilities = {0.1 + 0.1 * index, 0.5, 0.95};
  us = {0.3, 0.5, 0.7};
  vs = {0.4, 0.2 + 0.05 * index, 0.9};
}

// Makes the same calls in the same order each time and collects what they return, so two runs of
// one Workload can be compared with ==. Outputs go to locals that start from fixed values: an
// element a routine leaves alone then compares equal instead of holding garbage.
Results Workload::run() const {
  Results r;
  auto add = [&r](double value) { r.doubles.push_back(value); };
  const int grid_size = 5, n_queries = 5;

  std::vector<int> steps(n, -1);
  lib.empirfunc(values.data(), sample.data(), &n, &n, steps.data());
  std::vector<int> cum(16, -1);
  int side = 4;  // a 4 x 4 table of counts
  lib.empircop(&side, const_cast<int*>(cells.data()), cum.data());

  std::vector<double> copula(5, -1.0);
  lib.interpcopR(grid_lines.data(), grid_lines.data(), y_index.data(), &grid_size, queries.data(),
                 queries.data(), &n_queries, copula.data());

  double rho = -9.0, tau = -9.0, failed_rho = -9.0, empty_rho = -9.0;
  const int zero = 0;
  lib.rho_EC(nullptr, nullptr, ranks.data(), &n, &rho);
  lib.tau_EC(nullptr, nullptr, ranks.data(), &n, &tau);
  // Whatever the failed calls leave in their results is collected below like any other value, so
  // the outcome of a failure must be repeatable as well.
  lib.rho_EC(nullptr, nullptr, bad_ranks.data(), &n, &failed_rho);  // fails: rank out of range
  lib.rho_EC(nullptr, nullptr, ranks.data(), &zero, &empty_rho);    // fails: no rows

  std::vector<double> hist(9, 0.0);
  const double shift = 0.0;
  const std::vector<double> breaks = {0.0, 0.3, 0.6, 1.0};
  const int bins = 3;
  // Four breaks on each axis bound three bins, hence the 3 x 3 = 9 elements of hist.
  lib.jointDensity(values.data(), sample.data(), &n, breaks.data(), breaks.data(), &bins, nullptr,
                   hist.data(), &shift, &shift);

  std::vector<double> largest(8, -1.0), second(8, -1.0);
  int slots = 8, flag = 0;
  double unused = 0.0;
  lib.get2peaks(const_cast<double*>(coords.data()), const_cast<double*>(heights.data()),
                largest.data(), second.data(), &slots, &unused, const_cast<int*>(&n), &flag);

  std::vector<double> t(3, -1.0), w(3, -1.0);
  std::vector<int> status_t(3, -1), status_w(3, -1);
  int three = 3, iterations = 60;
  double step_tol = 1e-12, residual_tol = 1e-12, theta = 1.2, outer = parameter,
         inner = parameter + 1.0;
  for (const int family : {1, 2, 3, 6, 7, 8, 9}) {
    lib.inverseDerivPhiBB(targets.data(), &three, &parameter, &theta, t.data(), &family, &step_tol,
                          &residual_tol, &iterations, status_t.data());
    // Copied inside the loop, because the next family writes into the same t and status_t.
    r.doubles.insert(r.doubles.end(), t.begin(), t.end());
    r.ints.insert(r.ints.end(), status_t.begin(), status_t.end());
  }
  lib.getRandomW_B6(const_cast<double*>(probabilities.data()), &three,
                    const_cast<double*>(us.data()), const_cast<double*>(vs.data()), &outer, &inner,
                    w.data(), &step_tol, &residual_tol, &iterations, status_w.data());

  const int n_design = 25, dims = 2, n_eval = 6, no_dims = 0;
  std::vector<double> estimates(n_eval, -1.0), failed(n_eval, -1.0);
  const double bandwidth = 0.3 + 0.02 * parameter;
  for (int code = 1; code <= 7; ++code) {
    lib.kreg(design.data(), responses.data(), evaluation.data(), estimates.data(), &n_design, &dims,
             &n_eval, &code, &bandwidth);
    r.doubles.insert(r.doubles.end(), estimates.begin(), estimates.end());
  }
  const int box = 1;  // no coordinates: every box weight is 0, a division by zero
  // The third failing call of a run. It has its own output vector, so the estimates of the working
  // calls above are not disturbed.
  lib.kreg(design.data(), responses.data(), evaluation.data(), failed.data(), &n_design, &no_dims,
           &n_eval, &box, &bandwidth);

  for (int i = 0; i < 5; ++i) {
    // Maps the queries to arguments on both sides of 1: query 0.5 gives 0.45, query 1.34 gives
    // 1.122. The kernels get a wider spread still, from x * 1.3 - 0.2: 0.05 becomes -0.135 and
    // 1.122 becomes about 1.259.
    const double x = queries[i] * 0.8 + 0.05, a = parameter, b = 1.0 + 0.1 * i;
    for (tarpo_generator_fn* f : lib.value3) add(f(x, a, b));
    for (tarpo_gumbel_fn* f : lib.value2) add(f(x, a));
    for (tarpo_kernel_fn* f : lib.kernel) add(f(x * 1.3 - 0.2));
    double prob = 0.0, deriv = 0.0;
    lib.CondB6Prob(us[i % 3], vs[i % 3], x, outer, inner, &prob, &deriv);
    add(prob);
    add(deriv);
  }

  r.ints.insert(r.ints.end(), steps.begin(), steps.end());
  r.ints.insert(r.ints.end(), cum.begin(), cum.end());
  r.ints.insert(r.ints.end(), status_w.begin(), status_w.end());
  r.ints.push_back(flag);
  for (const auto* block : {&copula, &hist, &largest, &second, &w, &failed})
    r.doubles.insert(r.doubles.end(), block->begin(), block->end());
  for (const double value : {rho, tau, failed_rho, empty_rho}) add(value);
  return r;
}

// Redirects descriptors 1 and 2 into files for the length of a phase.
class Console {
 public:
  Console() : out_(std::tmpfile()), err_(std::tmpfile()) {
    // Text still buffered from before must leave by the old descriptors, or it would turn up in
    // the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    dup2(fileno(out_), 1);
    dup2(fileno(err_), 2);
  }
  // Restores the descriptors and returns what was written on them.
  void finish(std::string& out, std::string& err) {
    // Flushed while the descriptors still point at the files; after the dup2 calls the buffered
    // rest would go to the real console and be missing from the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
    // slurp closes the file it reads, so finish can be called once per Console.
    out = slurp(out_);
    err = slurp(err_);
  }

 private:
  static std::string slurp(std::FILE* file) {
    std::string text;
    char buffer[4096];
    // The descriptor made by dup2 shares its file position with this stream, so after the captured
    // writes the position is at the end.
    std::rewind(file);
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, got);
    std::fclose(file);
    return text;
  }
  std::FILE* out_;
  std::FILE* err_;
  int saved_out_ = -1, saved_err_ = -1;
};

// A set, because threads interleave their lines in any order and repeat them over the rounds; what
// matters is which distinct lines occur.
std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.insert(line);
  return lines;
}

std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++count;
  return count;
}

// The text must match to the last character, including the space and newline that end the kernel
// message. Handlers get it without the "tarpo: " that run_phase counts on standard error.
bool expected_message(const char* message) {
  return std::strcmp(message, "2D range error: dimension 1") == 0 ||
         std::strcmp(message, "2D range error: dimension 2") == 0 ||
         std::strcmp(message, "Division by zero in the kernel computation. \n") == 0;
}

// Atomic because several failing threads can be inside the handler at the same moment.
struct Counter {
  std::atomic<long> calls{0};
  std::atomic<long> unexpected{0};
};
Counter first_handler, second_handler;

void count_message(const char* message, void* context) {
  auto* counter = static_cast<Counter*>(context);
  // Relaxed order is enough: the totals are read after the threads are joined, and the join makes
  // their writes visible.
  counter->calls.fetch_add(1, std::memory_order_relaxed);
  if (!expected_message(message)) counter->unexpected.fetch_add(1, std::memory_order_relaxed);
}

enum class Phase { default_report, handler, swapping };

// Runs the eight workloads in parallel and then balances the books: each failure must have reached
// the first handler, the second handler or standard error, once. The handler is installed before
// the threads start and removed after they are joined, so none of the workers' reports can fall
// outside the phase.
void run_phase(Phase phase, const std::vector<Workload>& work, const std::vector<Results>& expected,
               const std::set<std::string>& console_lines) {
  first_handler.calls = 0;
  second_handler.calls = 0;
  if (phase == Phase::handler) lib.set_handler(count_message, &first_handler);
  std::atomic<int> mismatches{0};
  // Counts workers still busy; the swapper goes on until it reaches 0, so handlers keep changing
  // as long as any routine runs.
  std::atomic<int> running{kThreads};
  Console console;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop changes it while the thread runs; the rest is shared
    // by reference and outlives the joins below.
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        if (!(work[i].run() == expected[i])) mismatches.fetch_add(1);
      }
      running.fetch_sub(1);
    });
  }
  std::thread swapper;
  if (phase == Phase::swapping) {
    swapper = std::thread([&] {
      // Cycles through first handler, second handler and none. With none installed, failures go to
      // the default report on standard error, which is why the balance has three terms.
      for (long k = 0; running.load() > 0; ++k) {
        switch (k % 3) {
          case 0:
            lib.set_handler(count_message, &first_handler);
            break;
          case 1:
            lib.set_handler(count_message, &second_handler);
            break;
          default:
            lib.set_handler(nullptr, nullptr);
            break;
        }
        std::this_thread::yield();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The thread object is empty except in the swapping phase, and joining an empty one would throw.
  if (swapper.joinable()) swapper.join();
  lib.set_handler(nullptr, nullptr);
  std::string out, err;
  // Done before the checks, so that the torn-line report below reaches the real standard error and
  // the counts cover the complete output.
  console.finish(out, err);

  // 8 threads x 40 rounds x 3 failures = 960 reports.
  const long failures = static_cast<long>(kThreads) * kRounds * kFailuresPerRun;
  const long on_stderr = static_cast<long>(occurrences(err, "tarpo: "));
  CHECK(mismatches.load() == 0);
  CHECK(first_handler.unexpected.load() == 0 && second_handler.unexpected.load() == 0);
  // A lost report makes the sum too small, a doubled one too large, whichever way it was
  // delivered.
  CHECK(first_handler.calls + second_handler.calls + on_stderr == failures);
  if (phase == Phase::default_report) CHECK(on_stderr == failures);
  if (phase == Phase::handler) CHECK(first_handler.calls == failures && on_stderr == 0);
  // Two lines mixed by different threads give text that the single-threaded run did not print, so
  // a lookup in its lines finds them.
  for (const std::string& line : lines_of(out)) {
    if (console_lines.count(line) == 0) {
      std::fprintf(stderr, "torn or unknown console line [%s]\n", line.c_str());
      CHECK(0);
    }
  }
  // Without this, a phase that captured no output would pass the loop above.
  CHECK(occurrences(out, "\n") > 0);
}

// A context that a host frees once the handler is removed.  The handler
// checks that it is alive: a call after removal returned finds it dead (or
// freed, which AddressSanitizer reports).
struct Owned {
  std::atomic<int> alive;
  std::atomic<long> calls;
};
// Kept outside Owned, since that memory is gone by the time the total is checked.
std::atomic<long> late_calls{0};

void note_call(void* context) {
  auto* owned = static_cast<Owned*>(context);
  if (owned->alive.load() != 1) late_calls.fetch_add(1);
  owned->calls.fetch_add(1);
}
void owned_error_handler(const char*, void* context) { note_call(context); }
void owned_console_handler(const char*, int, void* context) { note_call(context); }

void quiet_error_handler(const char*, void*) {}

// Standard output goes to /dev/null for a while; standard error stays, so that
// a sanitizer's report is seen.
class QuietStdout {
 public:
  QuietStdout() : saved_(dup(1)) {
    // Sends what was printed earlier to the real output before descriptor 1 changes; the
    // destructor flushes again so that the muted lines end in /dev/null.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// One thread keeps failing (rho_EC with n = 0) and writing a console line
// (tau_EC with n = 0); another installs a handler on a fresh context, replaces
// it and frees the context, over and over.  The error handler is replaced by a
// quiet one, so that failures do not flood standard error; the console
// handler is removed.
void check_removal_is_final() {
  std::atomic<bool> stop{false};
  const int zero = 0;
  const QuietStdout quiet;
  // Set before the caller thread starts, so that not even its first failures reach standard error.
  lib.set_handler(quiet_error_handler, nullptr);
  std::thread caller([&] {
    double value = 0.0;
    while (!stop.load()) {
      lib.rho_EC(nullptr, nullptr, nullptr, &zero, &value);
      lib.tau_EC(nullptr, nullptr, nullptr, &zero, &value);
    }
  });
  long installed_calls = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  // Runs for half a second, and up to ten seconds if no installed handler has been called by then,
  // as may happen on a busy machine where the caller thread gets little time.
  for (long round = 0; elapsed() < std::chrono::milliseconds(500) ||
                       (installed_calls == 0 && elapsed() < std::chrono::seconds(10));
       ++round) {
    auto* owned = static_cast<Owned*>(std::calloc(1, sizeof(Owned)));
    // The context must be complete before it is installed, because the caller thread may use it at
    // once. Placement new starts the lifetime of the atomics in the calloc block; the explicit
    // destructor and free below undo the two steps in reverse.
    new (owned) Owned{{1}, {0}};
    if (round % 2 == 0) {
      lib.set_handler(owned_error_handler, owned);
      std::this_thread::yield();
      lib.set_handler(quiet_error_handler, nullptr);
    } else {
      lib.set_console_handler(owned_console_handler, owned);
      std::this_thread::yield();
      lib.set_console_handler(nullptr, nullptr);
    }
    // Marked dead only after the removing call has returned. From here until the free, a late call
    // is counted in late_calls.
    owned->alive.store(0);
    installed_calls += owned->calls.load();
    owned->~Owned();
    std::free(owned);
  }
  // Must come before the join, since the caller loops until it sees the flag.
  stop.store(true);
  caller.join();
  lib.set_handler(nullptr, nullptr);
  CHECK(late_calls.load() == 0);
  // Shows that the handlers were really called while installed; otherwise zero late calls would
  // prove nothing.
  CHECK(installed_calls > 0);
}

}  // namespace

int main(int argc, char** argv) {
  host_open(argc, argv);
  load_routines(&lib);
  std::vector<Workload> work;
  std::vector<Results> expected;
  std::string reference_out, reference_err;
  {
    // The reference run is single-threaded and has the default report, so its output supplies both
    // the known console lines and a count of failures.
    Console console;
    for (int i = 0; i < kThreads; ++i) {
      work.emplace_back(i);
      expected.push_back(work.back().run());
    }
    console.finish(reference_out, reference_err);
  }
  // 8 workloads x 3 failures = 24 reports. This confirms kFailuresPerRun before the phases rely on
  // it.
  CHECK(occurrences(reference_err, "tarpo: ") == kThreads * kFailuresPerRun);
  const std::set<std::string> console_lines = lines_of(reference_out);
  for (const Phase phase : {Phase::default_report, Phase::handler, Phase::swapping})
    run_phase(phase, work, expected, console_lines);
  check_removal_is_final();
  return host_finish();
}
