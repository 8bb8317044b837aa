/*
 * Counts allocations through linker-wrapped entry points and makes a chosen one fail. Every
 * wrapper asks ShouldFail first and otherwise passes the request on to the real function.
 * RunFailing arms the shared counter around body, and CountAllocations reads that counter after a
 * run in which nothing is made to fail.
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
  // Counts from 0 and goes on after the failure, so exactly one allocation fails and later ones
  // succeed.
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
}

// operator new and operator new[] by their symbols, which depend on the width of size_t.
#define TEVLIGHTXML_SYMBOL_TEXT(name) #name
// The extra step expands the argument to the symbol's name before # turns it into text.
#define TEVLIGHTXML_SYMBOL(name) TEVLIGHTXML_SYMBOL_TEXT(name)
void* RealNew(size_t size) __asm__("__real_" TEVLIGHTXML_SYMBOL(TEVLIGHTXML_NEW_SYMBOL));
void* RealNewArray(size_t size) __asm__("__real_" TEVLIGHTXML_SYMBOL(TEVLIGHTXML_NEW_ARRAY_SYMBOL));
void* WrapNew(size_t size) __asm__("__wrap_" TEVLIGHTXML_SYMBOL(TEVLIGHTXML_NEW_SYMBOL));
void* WrapNewArray(size_t size) __asm__("__wrap_" TEVLIGHTXML_SYMBOL(TEVLIGHTXML_NEW_ARRAY_SYMBOL));
void* WrapNew(size_t size) {
  if (ShouldFail())
    throw std::bad_alloc();
  return RealNew(size);
}
void* WrapNewArray(size_t size) {
  if (ShouldFail())
    throw std::bad_alloc();
  return RealNewArray(size);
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
  // With 3 allocations in body, n = 2 gives true and n = 3 gives false, which ends a sweep.
  return g_allocations > n;
}

long CountAllocations(const std::function<void()>& body) {
  bool threw = false;
  // The count never equals -2, so nothing is made to fail.
  RunFailing(-2, body, &threw);
  return threw ? -1 : g_allocations;
}
