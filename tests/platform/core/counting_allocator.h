#pragma once
// Replaces the program's operator new and delete with forms that count what is asked of
// the heap while `counting` is on (the number of allocations and their bytes), and are
// the plain allocator otherwise. Every plain form is replaced, so that no pair of new
// and delete comes from two different allocators.
//
// Replacements of the global operators are definitions of the program: include this in
// one source file of a program only (a test file, a benchmark's main file).
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace counting_allocator {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
inline std::atomic<std::size_t> bytes{0};

inline void* counted(std::size_t n) noexcept {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(n, std::memory_order_relaxed);
  }
  return std::malloc(n ? n : 1);
}
}  // namespace counting_allocator

void* operator new(std::size_t n) {
  if (void* p = counting_allocator::counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = counting_allocator::counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counting_allocator::counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counting_allocator::counted(n); }
// g++ takes these replacements' free for a mismatch with the library's new; they are
// the pair of the counting new above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
