// A checkpoint of the parallel loop as the poll that the algorithms take.
#ifndef TARPO_API_CHECKPOINT_POLL_H
#define TARPO_API_CHECKPOINT_POLL_H

#include "api/parallel.h"
#include "empirical/raw_rank_correlation.h"

namespace tarpo::api {

inline empirical::Poll poll_of(Checkpoint& checkpoint) {
  return {[](void* c) { (*static_cast<Checkpoint*>(c))(); }, &checkpoint};
}

}  // namespace tarpo::api

#endif  // TARPO_API_CHECKPOINT_POLL_H
