/*
 * Tells a node's kind from its name alone: an exact, case-sensitive match with a reserved name
 * gives that kind, and anything else is an element.
 */
#include <string.h>

#include "TEVLightXmlDocumentInfo.h"

TEVLightXmlNodeKind TEVLightXmlKindOf(const TEVUnicodeString& name) {
  const int length = name.GetLengthInChar();
  const UCChar* units = name.ConvertToUCChar();
  // The table is reached only by names starting with '#', so a reserved name without it would
  // never match.
  if (length < 2 || units[0] != u'#')
    return TEVLightXmlNodeKind::kElement;
  struct Reserved {
    const char* name;
    TEVLightXmlNodeKind kind;
  };
  static const Reserved kReserved[] = {
      {kTEVLightXmlTextName, TEVLightXmlNodeKind::kText},
      {kTEVLightXmlCommentName, TEVLightXmlNodeKind::kComment},
      {kTEVLightXmlPiName, TEVLightXmlNodeKind::kPi},
      {kTEVLightXmlRefName, TEVLightXmlNodeKind::kRef},
      {kTEVLightXmlDoctypeName, TEVLightXmlNodeKind::kDoctype},
  };
  for (const Reserved& reserved : kReserved) {
    // Equal lengths keep the index within both strings and stop a mere prefix from matching.
    if (strlen(reserved.name) != static_cast<size_t>(length))
      continue;
    int i = 0;
    while (i < length && units[i] == static_cast<UCChar>(reserved.name[i])) ++i;
    if (i == length)
      return reserved.kind;
  }
  return TEVLightXmlNodeKind::kElement;
}
