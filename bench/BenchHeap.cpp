/*
 * Puts counting versions of the C allocation functions and of operator new and delete in place for
 * the whole program, each ending in a glibc allocator function. While a window is open, Added runs
 * just after a block is obtained and Removing just before one is freed, so malloc_usable_size is
 * asked about a valid block both times. Start zeroes the three counters and opens the window, Read
 * samples them, and Stop closes it and leaves the totals standing until the next Start. In a
 * sanitizer build the replacements drop out and the same three functions return zeros.
 */
#include "bench/BenchHeap.h"

#include <errno.h>
#include <malloc.h>
#include <stdlib.h>

#include <new>

#if defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#    define TEVLIGHTXML_BENCH_SANITIZED 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// The same value as above, so a compiler that passes both tests sees an identical and therefore
// legal redefinition.
#  define TEVLIGHTXML_BENCH_SANITIZED 1
#endif

#ifdef TEVLIGHTXML_BENCH_SANITIZED

// A sanitizer owns malloc and operator new; the figures stay 0 in such a build.
void TEVLightXmlBenchHeapStart() {}
TEVLightXmlBenchHeapFigures TEVLightXmlBenchHeapRead() { return {0, 0, 0}; }
TEVLightXmlBenchHeapFigures TEVLightXmlBenchHeapStop() { return {0, 0, 0}; }

#else

// glibc's own entry points; ours below forward to them.
extern "C" {
// These names reach the allocator without passing through the replacements below; calling plain
// malloc from here would recurse.
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// The benchmarks are single-threaded; plain counters keep the layer cheap.
bool g_counting = false;
int64_t g_calls = 0;
// Signed, because freeing a block that was allocated before the window opened takes it below zero;
// the peak starts at 0 and so does not follow it down.
int64_t g_live = 0;
int64_t g_peak = 0;

// Counts the usable size, not the requested one, since Removing has only the pointer to go by and
// must subtract the same number.
inline void Added(void* block) {
  if (!g_counting || !block)
    return;
  ++g_calls;
  g_live += static_cast<int64_t>(malloc_usable_size(block));
  if (g_live > g_peak)
    g_peak = g_live;
}

// Has to run before the block is freed, as its size cannot be read afterwards.
inline void Removing(void* block) {
  if (!g_counting || !block)
    return;
  g_live -= static_cast<int64_t>(malloc_usable_size(block));
}

void* CountedMalloc(size_t size) {
  void* block = __libc_malloc(size);
  Added(block);
  return block;
}

// glibc frees aligned blocks like any others, so CountedFree serves these too.
void* CountedAligned(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  Added(block);
  return block;
}

void CountedFree(void* block) {
  Removing(block);
  __libc_free(block);
}

// A request for 0 bytes becomes 1, as operator new must return a non-null pointer even then. On
// failure it follows the standard's loop: call the installed handler and try again, or throw when
// there is none.
void* NewOrThrow(size_t size) {
  if (size == 0)
    size = 1;
  for (;;) {
    void* block = CountedMalloc(size);
    if (block)
      return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    // The handler may free memory, install another handler or throw; if it returns, the allocation
    // is tried once more.
    handler();
  }
}

void* AlignedNewOrThrow(size_t size, std::align_val_t alignment) {
  if (size == 0)
    size = 1;
  for (;;) {
    void* block = CountedAligned(static_cast<size_t>(alignment), size);
    if (block)
      return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void TEVLightXmlBenchHeapStart() {
  g_calls = 0;
  g_live = 0;
  g_peak = 0;
  g_counting = true;
}

TEVLightXmlBenchHeapFigures TEVLightXmlBenchHeapRead() { return {g_calls, g_live, g_peak}; }

TEVLightXmlBenchHeapFigures TEVLightXmlBenchHeapStop() {
  g_counting = false;
  return {g_calls, g_live, g_peak};
}

extern "C" {

void* malloc(size_t size) noexcept { return CountedMalloc(size); }

void free(void* block) noexcept { CountedFree(block); }

void* calloc(size_t count, size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  // When count times size overflows, glibc returns null, which Added ignores.
  Added(block);
  return block;
}

// The old size is read first because the block may be gone after the call. Growing a block from 24
// to 104 usable bytes counts one call and adds 80 to live; a moment when old and new block exist
// together does not show in the peak.
void* realloc(void* block, size_t size) noexcept {
  size_t before = (g_counting && block) ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (g_counting) {
    // realloc(p, 0) frees p and gives null; a failed realloc keeps p.
    if (moved) {
      ++g_calls;
      g_live += static_cast<int64_t>(malloc_usable_size(moved)) - static_cast<int64_t>(before);
      if (g_live > g_peak)
        g_peak = g_live;
    } else if (size == 0) {
      g_live -= static_cast<int64_t>(before);
    }
  }
  return moved;
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
  // Dividing avoids a product that wraps: with 64-bit sizes and size 16, a count above 2^60 - 1 is
  // refused.
  if (size != 0 && count > static_cast<size_t>(-1) / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, count * size);
}

void* memalign(size_t alignment, size_t size) noexcept { return CountedAligned(alignment, size); }

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return CountedAligned(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
  // A power of two shares no bit with the number below it; 24 & 23 is 16, so 24 is refused. Errors
  // come back as the result, and *result is left alone.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
    return EINVAL;
  void* block = CountedAligned(alignment, size);
  if (!block)
    return ENOMEM;
  *result = block;
  return 0;
}

void* valloc(size_t size) noexcept { return CountedAligned(4096, size); }

// Rounds the size up to a multiple of 4096: 5000 becomes 8192, and 4096 stays.
void* pvalloc(size_t size) noexcept { return CountedAligned(4096, (size + 4095) & ~size_t{4095}); }

}  // extern "C"

void* operator new(size_t size) { return NewOrThrow(size); }
void* operator new[](size_t size) { return NewOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // The handler loop still runs first; only its final bad_alloc is turned into null.
  try {
    return NewOrThrow(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewOrThrow(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t alignment) {
  return AlignedNewOrThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return AlignedNewOrThrow(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AlignedNewOrThrow(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AlignedNewOrThrow(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Every form of delete ends in CountedFree, which needs neither the size nor the alignment it may
// be given.
void operator delete(void* block) noexcept { CountedFree(block); }
void operator delete[](void* block) noexcept { CountedFree(block); }
void operator delete(void* block, size_t) noexcept { CountedFree(block); }
void operator delete[](void* block, size_t) noexcept { CountedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { CountedFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { CountedFree(block); }
void operator delete(void* block, std::align_val_t) noexcept { CountedFree(block); }
void operator delete[](void* block, std::align_val_t) noexcept { CountedFree(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { CountedFree(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { CountedFree(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  CountedFree(block);
}

#endif  // TEVLIGHTXML_BENCH_SANITIZED
