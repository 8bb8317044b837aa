/*
 * Counts allocations while a body runs and makes a chosen one fail. The linker sends wrapped calls
 * to the __wrap_ functions, which ask ShouldFail and otherwise go on to __real_; RunFailing arms
 * and disarms the shared counters around the body.
 */
#include "support/FailingAllocator.h"

#include <stddef.h>

#include <new>

namespace {
long g_allocations = 0;
long g_failAt = -1;  // -1: never fail
bool g_counting = false;

bool ShouldFail() {
  if (!g_counting)
    return false;
  // Numbers start at 0, and only the one match fails; later allocations succeed.
  return g_allocations++ == g_failAt;
}
}  // namespace

extern "C" {
void* __real_malloc(size_t size);
void* __real_realloc(void* block, size_t size);
void* __real_calloc(size_t count, size_t size);
void* __wrap_malloc(size_t size) { return ShouldFail() ? nullptr : __real_malloc(size); }
void* __wrap_realloc(void* block, size_t size) {
  return ShouldFail() ? nullptr : __real_realloc(block, size);
}
void* __wrap_calloc(size_t count, size_t size) {
  return ShouldFail() ? nullptr : __real_calloc(count, size);
}
void* __real__Znwm(size_t size);
void* __wrap__Znwm(size_t size) {
  if (ShouldFail())
    throw std::bad_alloc();
  return __real__Znwm(size);
}
void* __real__Znam(size_t size);
void* __wrap__Znam(size_t size) {
  if (ShouldFail())
    throw std::bad_alloc();
  return __real__Znam(size);
}
}

bool RunFailing(long n, const std::function<void()>& body, bool* threw) {
  *threw = false;
  g_allocations = 0;
  g_failAt = n;
  g_counting = true;
  try {
    body();
  } catch (const std::bad_alloc&) {
    *threw = true;
  }
  g_counting = false;
  g_failAt = -1;
  // With n = 2, a body making two allocations gives false, ending the sweep.
  return g_allocations > n;
}

long CountAllocations(const std::function<void()>& body) {
  bool threw = false;
  // The counter never equals -2, so nothing is made to fail.
  RunFailing(-2, body, &threw);
  return threw ? -1 : g_allocations;
}
