// Replaces every form of the global operator new and delete for the whole
// process (the executable exports them, so the dlopen'ed library binds to
// them too).  Once armed with n, the n-th allocation from then on fails: the
// throwing forms raise std::bad_alloc, the nothrow forms return null.
#include "fail_alloc.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace fail_alloc {
namespace {

// The test is single-threaded; plain counters keep the allocator itself free of
// anything that could allocate.
long fail_at = 0;                     // 0: no single failing allocation
unsigned long long fail_pattern = 0;  // 0: no pattern
long seen = 0;                        // allocations since arming
long live = 0;                        // blocks handed out and not yet released

bool should_fail() {
  if (fail_at <= 0 && fail_pattern == 0) return false;
  ++seen;
  return seen == fail_at || (seen <= 64 && ((fail_pattern >> (seen - 1)) & 1U) != 0);
}

void* obtain(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  void* block = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(size);
  } else if (posix_memalign(&block, alignment, size) != 0) {
    block = nullptr;
  }
  if (block != nullptr) ++live;
  return block;
}

void* allocate(std::size_t size, std::size_t alignment) {
  if (should_fail()) throw std::bad_alloc();
  void* block = obtain(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocate_nothrow(std::size_t size, std::size_t alignment) noexcept {
  if (should_fail()) return nullptr;
  return obtain(size, alignment);
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void arm(long n) {
  fail_at = n;
  fail_pattern = 0;
  seen = 0;
}

void arm_pattern(unsigned long long pattern) {
  fail_at = 0;
  fail_pattern = pattern;
  seen = 0;
}

long disarm() {
  fail_at = 0;
  fail_pattern = 0;
  return seen;
}

long live_blocks() { return live; }

}  // namespace fail_alloc

using fail_alloc::allocate;
using fail_alloc::allocate_nothrow;
using fail_alloc::kPlain;
using fail_alloc::release;

void* operator new(std::size_t size) { return allocate(size, kPlain); }
void* operator new[](std::size_t size) { return allocate(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
