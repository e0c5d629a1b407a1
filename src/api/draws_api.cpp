// tarpo_nested_gumbel_draws: bracketed draws in chunks of 1024, side by side
// in vector lanes where the vector form serves the parameters.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "api/parallel.h"
#include "api/status_guard.h"
#include "archimedean/bracketed_draws.h"
#include "archimedean/nested_gumbel_lanes.h"
#include "tarpo.h"

namespace {
constexpr std::int64_t kDrawChunk = 1024;
}

extern "C" tarpo_status tarpo_nested_gumbel_draws(int64_t n, const double* targets, const double* u,
                                                  const double* v, double outer, double inner,
                                                  double* w, int32_t* evaluations,
                                                  const tarpo_run_options* options) {
  using namespace tarpo::api;
  return guarded_status([&] {
    constexpr const char* kRoutine = "tarpo_nested_gumbel_draws";
    const Run_settings settings = read_options(kRoutine, options);
    require_count(kRoutine, "n", n);
    require_array(kRoutine, "targets", targets, n);
    require_array(kRoutine, "u", u, n);
    require_array(kRoutine, "v", v, n);
    require_array(kRoutine, "w", w, n);
    if (!(std::isfinite(outer) && outer >= 1)) {
      invalid(kRoutine, "outer", "must be finite and at least 1");
    }
    if (!(std::isfinite(inner) && inner >= outer)) {
      invalid(kRoutine, "inner", "must be finite and at least outer");
    }
    const bool in_lanes = tarpo::archimedean::lanes_serve(outer, inner);
    const auto& lanes = tarpo::archimedean::nested_gumbel_lanes();
    auto body = [&](std::int64_t c, Checkpoint&) {
      const std::int64_t begin = c * kDrawChunk;
      const std::int64_t end = std::min(n, begin + kDrawChunk);
      if (in_lanes) {
        lanes.bracketed_draws(end - begin, targets + begin, u + begin, v + begin, outer, inner,
                              w + begin, evaluations == nullptr ? nullptr : evaluations + begin);
        return;
      }
      for (std::int64_t i = begin; i < end; ++i) {
        const auto draw = tarpo::archimedean::bracketed_draw(targets[i], u[i], v[i], outer, inner);
        w[i] = draw.w;
        if (evaluations != nullptr) evaluations[i] = draw.evaluations;
      }
    };
    parallel_for(settings, chunk_count(n, kDrawChunk), body);
  });
}
