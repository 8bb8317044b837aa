#ifndef TEVLIGHTXML_PARSER_NAMETABLE_H
#define TEVLIGHTXML_PARSER_NAMETABLE_H

#include <stdint.h>
#include <string.h>

#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlConfig.h"
#include "platform/TEVLightXmlNameHash.h"
#include "platform/TEVLightXmlPool.h"

namespace TEVLightXmlInternal {

// One distinct raw name of a parse and its decoded form.
struct TEVLightXmlNameEntry {
  TEVUnicodeString rawName;
  TEVUnicodeString decodedName;
  TEVLightXmlNameEntry* next;  // the following entry of the same bucket
  uint32_t hash;               // the table's hash of rawName, kept for lookups and growth
  bool plain;                  // the decoded name is the raw one
  // The entry looked up right after this one, the last time: tags of one kind name the same
  // attributes in the same order, so this is mostly the next name met.
  TEVLightXmlNameEntry* successor = nullptr;
};

struct TEVLightXmlNameChunk;

// Buckets of a new table.
const uint32_t kTEVLightXmlNameBuckets = 101;
// Entries that a table holds in itself before it needs a chunk from the heap.
const int kTEVLightXmlFirstNames = 32;

}  // namespace TEVLightXmlInternal

// The names met in one parse, each decoded once. It starts with 101 buckets and grows, by
// rehashing with the same hash, when it holds more than a few entries per bucket, so that a
// document of a million distinct names still finds each one quickly.
//
// NameHash is cheap but anyone can make names that share its value (blocks of "Aa" and "BB"
// do), which would make every lookup walk one long chain. A lookup that meets a chain longer
// than ordinary names ever give, or several entries of its own hash but other units, turns the
// table over to KeyedNameHash for the rest of the parse: a document cannot predict that hash,
// so its chains stay short whatever the names.
//
// Entries are never freed one by one, so they are carved out of the table's own room and then
// out of chunks that grow as the names do; releasing the table walks the entries it made rather
// than its buckets. The first buckets and entries are part of the table, so a parse that keeps
// its table on the stack allocates nothing for a small document's names. Those first buckets
// are cleared one by one as they are first used (firstBucketsUsed), not all when the table is
// made, which would cost a small document as much as its names do.
struct TEVLightXmlNameTable {
  TEVLightXmlInternal::TEVLightXmlNameEntry** buckets;
  uint32_t bucketCount;
  uint64_t bucketReciprocal;  // BucketReciprocal(bucketCount), for BucketOf
  uint32_t entryCount;
  bool keyed;                                         // KeyedNameHash has taken over from NameHash
  TEVLightXmlInternal::TEVLightXmlNameChunk* chunks;  // chunks from the heap, newest first
  int firstUsed;                                      // entries built in firstEntries
  TEVLightXmlInternal::TEVLightXmlNameEntry* last;    // the entry of the latest lookup
  // Where the decoded names' strings come from (the elements share them); null: on their own.
  TEVLightXmlInternal::TEVLightXmlPool* pool;
  uint64_t firstBucketsUsed[(TEVLightXmlInternal::kTEVLightXmlNameBuckets + 63) /
                            64];  // bit b: firstBuckets[b] set
  TEVLightXmlInternal::TEVLightXmlNameEntry*
      firstBuckets[TEVLightXmlInternal::kTEVLightXmlNameBuckets];
  alignas(TEVLightXmlInternal::TEVLightXmlNameEntry) unsigned char firstEntries
      [TEVLightXmlInternal::kTEVLightXmlFirstNames *
       sizeof(TEVLightXmlInternal::TEVLightXmlNameEntry)];
};

namespace TEVLightXmlInternal {

// What BucketOf needs to take a hash modulo count without a division, which costs more than the
// rest of a lookup: 2^64 / count, rounded up (for counts above 1).
inline uint64_t BucketReciprocal(uint32_t count) { return UINT64_MAX / count + 1; }

// hash modulo count, exactly, for every 32-bit hash and count above 1, by two multiplications.
inline uint32_t BucketOf(uint32_t hash, uint32_t count, uint64_t reciprocal) {
  return static_cast<uint32_t>(TEVLightXmlMultiplyHigh(reciprocal * hash, count));
}

// The first entry of bucket b of table; null when the bucket is empty.
inline TEVLightXmlNameEntry* NameChain(const TEVLightXmlNameTable& table, uint32_t b) {
  if (table.buckets == table.firstBuckets &&
      ((table.firstBucketsUsed[b >> 6] >> (b & 63)) & 1) == 0)
    return nullptr;
  return table.buckets[b];
}

// Makes table, which holds nothing yet, an empty table with kTEVLightXmlNameBuckets buckets.
void InitNameTable(TEVLightXmlNameTable& table) noexcept;
// Destroys every entry of an initialised table and gives back its memory; the table can be
// initialised again.
void ReleaseNameTable(TEVLightXmlNameTable& table) noexcept;

// The decoded form of the raw name units[0, length), decoded the first time the name is met.
// The reference stays valid, and is the same object for the same raw name, until
// ReleaseNameTable. Throws std::bad_alloc.
const TEVUnicodeString& InternName(TEVLightXmlNameTable* table, const UCChar* units, int length);
// InternNameEntry when the name is not the one that followed the last name the last time.
const TEVLightXmlNameEntry& InternMissedName(TEVLightXmlNameTable* table, const UCChar* units,
                                             int length);

inline uint64_t TEVLightXmlFourUnits(const UCChar* p) {
  uint64_t word;
  memcpy(&word, p, sizeof(word));
  return word;
}

// Raw names are short, and a matching hash almost always means equal units: four units per
// comparison, the last four overlapping, beat a call for the common lengths.
inline bool TEVLightXmlSameUnits(const UCChar* a, const UCChar* b, int length) {
  if (length < 4) {
    for (int i = 0; i < length; ++i) {
      if (a[i] != b[i])
        return false;
    }
    return true;
  }
  if (length > 32)
    return memcmp(a, b, static_cast<size_t>(length) * sizeof(UCChar)) == 0;
  for (int i = 0; i + 4 < length; i += 4) {
    if (TEVLightXmlFourUnits(a + i) != TEVLightXmlFourUnits(b + i))
      return false;
  }
  return TEVLightXmlFourUnits(a + length - 4) == TEVLightXmlFourUnits(b + length - 4);
}

// The name's entry, the same object for the same raw name: its decodedName is InternName's.
// Inline: it runs for every name of every tag.
inline const TEVLightXmlNameEntry& InternNameEntry(TEVLightXmlNameTable* table, const UCChar* units,
                                                   int length) {
  // The name that followed the last one the last time comes first: an entry is one raw name,
  // so units equal to its own are that entry, whatever the bucket would say.
  TEVLightXmlNameEntry* const last = table->last;
  TEVLightXmlNameEntry* const predicted = last != nullptr ? last->successor : nullptr;
  if (predicted != nullptr && predicted->rawName.GetLengthInChar() == length &&
      TEVLightXmlSameUnits(predicted->rawName.ConvertToUCChar(), units, length)) {
    table->last = predicted;
    return *predicted;
  }
  return InternMissedName(table, units, length);
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_NAMETABLE_H
