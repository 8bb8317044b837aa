#include "writer/TEVLightXmlOutputBuffer.h"

#include "writer/TEVLightXmlUnitCopy.h"

int FlushBuffer(unsigned char* bytes, int& fillCount, TEVLightXmlOutputStream& stream) {
  int count = fillCount;
  int taken = stream.Write(bytes, count);
  fillCount = 0;
  return taken == count ? 1 : 0;
}

int WriteUtf8(unsigned char* bytes, int& fillCount, int capacity, const UCChar* units, int n,
              TEVLightXmlOutputStream& stream) {
  return WriteUnits<TEVLightXmlPlainUnits>(bytes, fillCount, capacity, units, n, units + n, stream);
}
