#ifndef TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGACCESS_H
#define TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGACCESS_H

#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlPool.h"

// What the parser needs of strings beyond their public operations.
struct TEVUnicodeStringAccess {
  // out becomes count units copied from units, which do not lie in out's own block. Strings
  // that need a block of their own get one carved out of pool (when there is one): it behaves
  // like any other, and goes back to the pool's block when the last copy lets go of it.
  static void BuildPooled(TEVLightXmlPool* pool, TEVUnicodeString& out, const UCChar* units,
                          int count);
  // Empties text as its destructor would, a carved block going back through batch.
  static void Release(TEVUnicodeString& text, TEVLightXmlReleaseBatch& batch) noexcept {
    if (text.IsHeap())
      ReleaseBlock(text, batch);
  }

 private:
  static void ReleaseBlock(TEVUnicodeString& text, TEVLightXmlReleaseBatch& batch) noexcept;
};

#endif  // TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGACCESS_H
