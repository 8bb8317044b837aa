#ifndef TEVLIGHTXML_TESTS_SUPPORT_FAILINGALLOCATOR_H
#define TEVLIGHTXML_TESTS_SUPPORT_FAILINGALLOCATOR_H

#include <functional>

// An allocator that fails the n-th allocation while a sweep is armed. A program that uses it
// links FailingAllocator.cpp with malloc, realloc, calloc, operator new and operator new[]
// wrapped (-Wl,--wrap), so that every such call made from the library's objects and from the
// program itself is counted; the failures come out as null from the C functions and as
// std::bad_alloc from operator new.

// Runs body with the n-th allocation failing. Returns true when that allocation was reached,
// i.e. a sweep must go on with n + 1; bad_alloc from body is caught and reported in threw.
bool RunFailing(long n, const std::function<void()>& body, bool* threw);

// The number of allocations body makes, or -1 when it threw std::bad_alloc.
long CountAllocations(const std::function<void()>& body);

#endif  // TEVLIGHTXML_TESTS_SUPPORT_FAILINGALLOCATOR_H
