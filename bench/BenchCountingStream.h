#ifndef TEVLIGHTXML_BENCH_BENCHCOUNTINGSTREAM_H
#define TEVLIGHTXML_BENCH_BENCHCOUNTINGSTREAM_H

#include <stddef.h>

#include "TEVLightXmlStreams.h"

// Takes every byte and keeps only their number, so that the writer's own cost shows.
class CountingStream : public TEVLightXmlOutputStream {
 public:
  int Open() override { return 1; }
  int Write(unsigned char* buffer, int length) override {
    (void)buffer;
    m_count += static_cast<size_t>(length);
    return length;
  }
  int Close() override { return 1; }
  size_t m_count = 0;
};

#endif  // TEVLIGHTXML_BENCH_BENCHCOUNTINGSTREAM_H
