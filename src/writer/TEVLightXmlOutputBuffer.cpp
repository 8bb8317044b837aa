/*
 * Empties the writer's buffer into the stream with one Write, counting a partial write as failure.
 */
#include "writer/TEVLightXmlOutputBuffer.h"

namespace TEVLightXmlInternal {

int FlushBuffer(unsigned char* bytes, int& fillCount, TEVLightXmlOutputStream& stream) {
  int count = fillCount;
  int taken = stream.Write(bytes, count);
  fillCount = 0;
  return taken == count ? 1 : 0;
}
}  // namespace TEVLightXmlInternal
