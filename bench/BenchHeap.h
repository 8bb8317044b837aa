#ifndef TEVLIGHTXML_BENCH_BENCHHEAP_H
#define TEVLIGHTXML_BENCH_BENCHHEAP_H

#include <stddef.h>
#include <stdint.h>

// The benchmark binaries replace malloc, free, calloc, realloc, the aligned allocators and every
// operator new and delete, so that allocations of our library and of the peers' shared libraries
// are counted alike. Counting is off until a window opens; while it is off the replacements
// only forward to the C library.
struct TEVLightXmlBenchHeapFigures {
  int64_t calls;  // allocating calls (malloc, calloc, realloc, aligned, new) in the window
  int64_t live;   // usable bytes allocated minus usable bytes freed in the window
  int64_t peak;   // the highest live value seen in the window
};

// Opens a counting window: all three figures start at 0.
void TEVLightXmlBenchHeapStart();
// The figures so far; the window stays open.
TEVLightXmlBenchHeapFigures TEVLightXmlBenchHeapRead();
// Closes the window and returns its figures.
TEVLightXmlBenchHeapFigures TEVLightXmlBenchHeapStop();

#endif  // TEVLIGHTXML_BENCH_BENCHHEAP_H
