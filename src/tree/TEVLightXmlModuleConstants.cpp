#include "tree/TEVLightXmlModuleConstants.h"

#include "TEVLightXmlElement.h"

// Built in this order when the module loads, destroyed in the reverse order when it unloads.
const TEVUnicodeString EmptyString;

namespace TEVLightXmlInternal {

const TEVUnicodeString TEVLightXmlEntityLt("&lt;");
const TEVUnicodeString TEVLightXmlEntityGt("&gt;");
const TEVUnicodeString TEVLightXmlEntityAmp("&amp;");
const TEVUnicodeString TEVLightXmlEntityQuot("&quot;");
const TEVUnicodeString TEVLightXmlUnitLt("<");
const TEVUnicodeString TEVLightXmlUnitGt(">");
const TEVUnicodeString TEVLightXmlUnitAmp("&");
const TEVUnicodeString TEVLightXmlUnitQuot("\"");

}  // namespace TEVLightXmlInternal

// Constant data: usable before any static constructor of any translation unit has run. Defined
// last so that it is destroyed first at unload, before the strings.
constinit TEVLightXmlElement NullElement;

extern "C" int VORLANE_KEPLO_INTERNAL_TEVLightXml(void) { return 1; }
