#include "tree/TEVLightXmlModuleConstants.h"

#include "TEVLightXmlElement.h"

// Constant data: usable before any static constructor of any translation unit has run.
constinit TEVLightXmlElement NullElement;

// Built in this order when the module loads, destroyed in the reverse order when it unloads.
const TEVUnicodeString EmptyString;
const TEVUnicodeString TEVLightXmlEntityLt("&lt;");
const TEVUnicodeString TEVLightXmlEntityGt("&gt;");
const TEVUnicodeString TEVLightXmlEntityAmp("&amp;");
const TEVUnicodeString TEVLightXmlEntityQuot("&quot;");
const TEVUnicodeString TEVLightXmlUnitLt("<");
const TEVUnicodeString TEVLightXmlUnitGt(">");
const TEVUnicodeString TEVLightXmlUnitAmp("&");
const TEVUnicodeString TEVLightXmlUnitQuot("\"");

extern "C" int VORLANE_KEPLO_INTERNAL_TEVLightXml(void) { return 1; }
