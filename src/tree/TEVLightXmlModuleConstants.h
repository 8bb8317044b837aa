#ifndef TEVLIGHTXML_TREE_MODULECONSTANTS_H
#define TEVLIGHTXML_TREE_MODULECONSTANTS_H

#include "TEVUnicodeString.h"

namespace TEVLightXmlInternal {

// The module's constant strings, all defined in one translation unit so that their order of
// construction (and the reverse order of destruction) is fixed. Only read between load and
// unload. EmptyString is declared in the public element header.

// The writer's entities for text.
extern const TEVUnicodeString TEVLightXmlEntityLt;    // "&lt;"
extern const TEVUnicodeString TEVLightXmlEntityGt;    // "&gt;"
extern const TEVUnicodeString TEVLightXmlEntityAmp;   // "&amp;"
extern const TEVUnicodeString TEVLightXmlEntityQuot;  // "&quot;"

// The parser's replacements for text entities.
extern const TEVUnicodeString TEVLightXmlUnitLt;    // "<"
extern const TEVUnicodeString TEVLightXmlUnitGt;    // ">"
extern const TEVUnicodeString TEVLightXmlUnitAmp;   // "&"
extern const TEVUnicodeString TEVLightXmlUnitQuot;  // the quotation mark

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_TREE_MODULECONSTANTS_H
