#include "parser/TEVLightXmlNameTable.h"

#include <string.h>

#include <memory>
#include <new>

#include "parser/TEVLightXmlDecode.h"
#include "parser/TEVLightXmlUnitScan.h"
#include "platform/TEVUnicodeStringAccess.h"

namespace TEVLightXmlInternal {

namespace {

// Average chain length that makes the table grow.
const uint32_t kMaxLoad = 2;

// What a lookup may meet before the table turns to the keyed hash: entries passed in one chain
// (at an average of kMaxLoad, a chain this long is as likely as winning a lottery), and entries
// of the name's own hash with other units (for a 31-bit hash and ordinary names, next to none).
const int kLongestChain = 16;
const int kMostFalseMatches = 3;

TEVLightXmlNameEntry** NewBuckets(uint32_t count) { return new TEVLightXmlNameEntry*[count](); }

// Heap chunks start at this many entries and double up to the largest.
const int kFirstChunkEntries = 64;
const int kLargestChunkEntries = 4096;

}  // namespace

// A heap chunk of entries; the entries follow the header directly.
struct TEVLightXmlNameChunk {
  TEVLightXmlNameChunk* next;
  int used;
  int capacity;

  TEVLightXmlNameEntry* Entries() { return reinterpret_cast<TEVLightXmlNameEntry*>(this + 1); }
};

namespace {

static_assert(sizeof(TEVLightXmlNameChunk) % alignof(TEVLightXmlNameEntry) == 0,
              "entries must follow the chunk header");

TEVLightXmlNameEntry* FirstEntries(TEVLightXmlNameTable* table) {
  return reinterpret_cast<TEVLightXmlNameEntry*>(table->firstEntries);
}

// Room for one more entry, built empty: in the table itself, in the newest chunk, or in a new
// chunk. The entry counts as made from now on, so that the table destroys it even when filling
// it throws.
TEVLightXmlNameEntry* NewEntry(TEVLightXmlNameTable* table) {
  if (table->firstUsed < kTEVLightXmlFirstNames)
    return new (FirstEntries(table) + table->firstUsed++) TEVLightXmlNameEntry;
  TEVLightXmlNameChunk* chunk = table->chunks;
  if (chunk == nullptr || chunk->used == chunk->capacity) {
    int capacity = chunk == nullptr                         ? kFirstChunkEntries
                   : chunk->capacity < kLargestChunkEntries ? chunk->capacity * 2
                                                            : kLargestChunkEntries;
    void* memory = ::operator new(sizeof(TEVLightXmlNameChunk) +
                                  static_cast<size_t>(capacity) * sizeof(TEVLightXmlNameEntry));
    TEVLightXmlNameChunk* added = static_cast<TEVLightXmlNameChunk*>(memory);
    added->next = chunk;
    added->used = 0;
    added->capacity = capacity;
    table->chunks = added;
    chunk = added;
  }
  return new (chunk->Entries() + chunk->used++) TEVLightXmlNameEntry;
}

// Moves every entry into count buckets by its hash, recomputed with the keyed hash when keyed.
void Rehash(TEVLightXmlNameTable* table, uint32_t count, bool keyed) {
  TEVLightXmlNameEntry** buckets = NewBuckets(count);
  for (uint32_t b = 0; b < table->bucketCount; ++b) {
    TEVLightXmlNameEntry* entry = NameChain(*table, b);
    while (entry != nullptr) {
      TEVLightXmlNameEntry* next = entry->next;
      if (keyed) {
        entry->hash =
            KeyedNameHash(entry->rawName.ConvertToUCChar(), entry->rawName.GetLengthInChar());
      }
      TEVLightXmlNameEntry*& head = buckets[entry->hash % count];
      entry->next = head;
      head = entry;
      entry = next;
    }
  }
  if (table->buckets != table->firstBuckets)
    delete[] table->buckets;
  table->buckets = buckets;
  table->bucketCount = count;
  table->bucketReciprocal = BucketReciprocal(count);
  table->keyed = keyed;
}

// Twice as many buckets, plus one to stay odd like 101.
void Grow(TEVLightXmlNameTable* table) {
  if (table->bucketCount > UINT32_MAX / 4)
    return;
  Rehash(table, table->bucketCount * 2 + 1, table->keyed);
}

// The link that heads bucket b, for an insertion; a first bucket is cleared when first used.
TEVLightXmlNameEntry*& BucketHead(TEVLightXmlNameTable* table, uint32_t b) {
  if (table->buckets == table->firstBuckets) {
    uint64_t& used = table->firstBucketsUsed[b >> 6];
    const uint64_t bit = uint64_t{1} << (b & 63);
    if ((used & bit) == 0) {
      used |= bit;
      table->firstBuckets[b] = nullptr;
    }
  }
  return table->buckets[b];
}

// A chain that ordinary names do not give: kLongestChain entries, or kMostFalseMatches of the
// given hash (a name of that hash missed them all).
bool ChainIsSuspicious(const TEVLightXmlNameEntry* entry, uint32_t hash) {
  int passed = 0;
  int falseMatches = 0;
  for (; entry != nullptr; entry = entry->next) {
    if (++passed >= kLongestChain)
      return true;
    if (entry->hash == hash && ++falseMatches >= kMostFalseMatches)
      return true;
  }
  return false;
}

// The entry of the raw name units[0, length), made when there is none yet.
TEVLightXmlNameEntry& LookUp(TEVLightXmlNameTable* table, const UCChar* units, int length);

}  // namespace

void InitNameTable(TEVLightXmlNameTable& table) noexcept {
  for (uint64_t& used : table.firstBucketsUsed) used = 0;
  table.buckets = table.firstBuckets;
  table.bucketCount = kTEVLightXmlNameBuckets;
  table.bucketReciprocal = BucketReciprocal(kTEVLightXmlNameBuckets);
  table.entryCount = 0;
  table.keyed = false;
  table.chunks = nullptr;
  table.firstUsed = 0;
  table.last = nullptr;
  table.pool = nullptr;
}

void ReleaseNameTable(TEVLightXmlNameTable& table) noexcept {
  TEVLightXmlNameEntry* first = FirstEntries(&table);
  for (int i = 0; i < table.firstUsed; ++i) first[i].~TEVLightXmlNameEntry();
  table.firstUsed = 0;
  while (table.chunks != nullptr) {
    TEVLightXmlNameChunk* chunk = table.chunks;
    table.chunks = chunk->next;
    TEVLightXmlNameEntry* entries = chunk->Entries();
    for (int i = 0; i < chunk->used; ++i) entries[i].~TEVLightXmlNameEntry();
    ::operator delete(chunk);
  }
  if (table.buckets != table.firstBuckets)
    delete[] table.buckets;
  table.buckets = table.firstBuckets;
  for (uint64_t& used : table.firstBucketsUsed) used = 0;
  table.entryCount = 0;
  table.keyed = false;
  table.last = nullptr;
}

const TEVUnicodeString& InternName(TEVLightXmlNameTable* table, const UCChar* units, int length) {
  return InternNameEntry(table, units, length).decodedName;
}

const TEVLightXmlNameEntry& InternMissedName(TEVLightXmlNameTable* table, const UCChar* units,
                                             int length) {
  TEVLightXmlNameEntry& found = LookUp(table, units, length);
  if (table->last != nullptr)
    table->last->successor = &found;
  table->last = &found;
  return found;
}

namespace {

TEVLightXmlNameEntry& LookUp(TEVLightXmlNameTable* table, const UCChar* units, int length) {
  uint32_t hash = table->keyed ? KeyedNameHash(units, length) : NameHash(units, length);
  for (TEVLightXmlNameEntry* entry =
           NameChain(*table, BucketOf(hash, table->bucketCount, table->bucketReciprocal));
       entry != nullptr; entry = entry->next) {
    if (entry->hash == hash && entry->rawName.GetLengthInChar() == length &&
        TEVLightXmlSameUnits(entry->rawName.ConvertToUCChar(), units, length)) {
      return *entry;
    }
  }
  // A new name, once per distinct name: only here is the chain looked at again. Every entry of
  // its hash that it passed was a false match. Chains stay within the bound while the table is
  // not keyed, so a lookup that finds its name never walks further than that either.
  if (!table->keyed &&
      ChainIsSuspicious(
          NameChain(*table, BucketOf(hash, table->bucketCount, table->bucketReciprocal)), hash)) {
    Rehash(table, table->bucketCount, true);
    hash = KeyedNameHash(units, length);
  }
  TEVLightXmlNameEntry*& head =
      BucketHead(table, BucketOf(hash, table->bucketCount, table->bucketReciprocal));
  TEVLightXmlNameEntry* added = NewEntry(table);
  if (FindUnit(units, units + length, u'_') == units + length) {
    // Without an underscore there is no escape: the decoded name is the raw one, and both share
    // one string, which the elements that take the name share too.
    TEVUnicodeStringAccess::BuildPooled(table->pool, added->decodedName, units, length);
    added->rawName = added->decodedName;
  } else {
    added->rawName.BuildFromUCChar(units, length);
    DecodeName(units, length, added->decodedName);
  }
  added->plain = added->decodedName == added->rawName;
  added->hash = hash;
  added->next = head;
  head = added;
  ++table->entryCount;
  // Entries stay where they are in memory, so the reference survives the rehash.
  if (table->entryCount / kMaxLoad > table->bucketCount)
    Grow(table);
  return *added;
}
}  // namespace

}  // namespace TEVLightXmlInternal
