#ifndef TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGACCESS_H
#define TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGACCESS_H

#include <string.h>

#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlPool.h"

// What the parser needs of strings beyond their public operations.
struct TEVUnicodeStringAccess {
  // out becomes count units copied from units, which do not lie in out's own block. Strings
  // that need a block of their own get one carved out of pool (when there is one): it behaves
  // like any other, and goes back to the pool's block when the last copy lets go of it.
  // The parser's strings are mostly short and built into an empty string: those are copied in
  // place here, without the general path's care for aliasing and former contents.
  static void BuildPooled(TEVLightXmlInternal::TEVLightXmlPool* pool, TEVUnicodeString& out,
                          const UCChar* units, int count) {
    if (count >= 0 && count <= TEVUnicodeString::kSmallCapacity && !out.IsHeap()) {
      memcpy(out.m_small, units, static_cast<size_t>(count) * sizeof(UCChar));
      out.SetSmallLength(count);
      return;
    }
    BuildLong(pool, out, units, count);
  }
  // Empties text as its destructor would, a carved block going back through batch.
  static void Release(TEVUnicodeString& text,
                      TEVLightXmlInternal::TEVLightXmlReleaseBatch& batch) noexcept {
    if (text.IsHeap())
      ReleaseBlock(text, batch);
  }

 private:
  static void BuildLong(TEVLightXmlInternal::TEVLightXmlPool* pool, TEVUnicodeString& out,
                        const UCChar* units, int count);
  static void ReleaseBlock(TEVUnicodeString& text,
                           TEVLightXmlInternal::TEVLightXmlReleaseBatch& batch) noexcept;
};

#endif  // TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGACCESS_H
