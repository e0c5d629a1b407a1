// Control of the failing operator new of fail_alloc.cpp.
#ifndef TARPO_RELIABILITY_FAIL_ALLOC_H
#define TARPO_RELIABILITY_FAIL_ALLOC_H

namespace fail_alloc {

void arm(long n);  // the n-th allocation from now on fails (n >= 1)
// Allocation k (1 to 64) from now on fails when bit k - 1 of `pattern` is set.
void arm_pattern(unsigned long long pattern);
long disarm();       // stops failing; returns the allocations seen since arm()
long live_blocks();  // blocks allocated and not yet released, process-wide

}  // namespace fail_alloc

#endif  // TARPO_RELIABILITY_FAIL_ALLOC_H
