/*
 * Runs the shared copy loop without replacements; units + n as readable end keeps loads inside the
 * input.
 */
#include "writer/TEVLightXmlUnitCopy.h"

namespace TEVLightXmlInternal {

int WriteUtf8(unsigned char* bytes, int& fillCount, int capacity, const UCChar* units, int n,
              TEVLightXmlOutputStream& stream) {
  return WriteUnits<TEVLightXmlPlainUnits>(bytes, fillCount, capacity, units, n, units + n, stream);
}
}  // namespace TEVLightXmlInternal
