#include "parser/TEVLightXmlNameTable.h"

#include <string.h>

#include <memory>
#include <new>

#include "parser/TEVLightXmlDecode.h"

namespace {

// Average chain length that makes the table grow.
const uint32_t kMaxLoad = 2;

TEVLightXmlNameEntry** NewBuckets(uint32_t count) { return new TEVLightXmlNameEntry*[count](); }

// Moves every entry into twice as many buckets (plus one, to stay odd like 101).
void Grow(TEVLightXmlNameTable* table) {
  uint32_t oldCount = table->bucketCount;
  if (oldCount > UINT32_MAX / 4)
    return;
  uint32_t newCount = oldCount * 2 + 1;
  TEVLightXmlNameEntry** buckets = NewBuckets(newCount);
  for (uint32_t b = 0; b < oldCount; ++b) {
    TEVLightXmlNameEntry* entry = table->buckets[b];
    while (entry != nullptr) {
      TEVLightXmlNameEntry* next = entry->next;
      TEVLightXmlNameEntry*& head = buckets[entry->hash % newCount];
      entry->next = head;
      head = entry;
      entry = next;
    }
  }
  delete[] table->buckets;
  table->buckets = buckets;
  table->bucketCount = newCount;
}

inline uint64_t FourUnits(const UCChar* p) {
  uint64_t word;
  memcpy(&word, p, sizeof(word));
  return word;
}

// Raw names are short, and a matching hash almost always means equal units: four units per
// comparison, the last four overlapping, beat a call for the common lengths.
inline bool SameUnits(const UCChar* a, const UCChar* b, int length) {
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
    if (FourUnits(a + i) != FourUnits(b + i))
      return false;
  }
  return FourUnits(a + length - 4) == FourUnits(b + length - 4);
}

}  // namespace

TEVLightXmlNameTable* CreateNameTable() {
  std::unique_ptr<TEVLightXmlNameTable> table(new TEVLightXmlNameTable);
  table->buckets = NewBuckets(kTEVLightXmlNameBuckets);
  table->bucketCount = kTEVLightXmlNameBuckets;
  table->entryCount = 0;
  return table.release();
}

const TEVUnicodeString& InternName(TEVLightXmlNameTable* table, const UCChar* units, int length) {
  return InternName(table, units, length, NameHash(units, length));
}

const TEVUnicodeString& InternName(TEVLightXmlNameTable* table, const UCChar* units, int length,
                                   uint32_t hash) {
  TEVLightXmlNameEntry*& head = table->buckets[hash % table->bucketCount];
  for (TEVLightXmlNameEntry* entry = head; entry != nullptr; entry = entry->next) {
    if (entry->hash == hash && entry->rawName.GetLengthInChar() == length &&
        SameUnits(entry->rawName.ConvertToUCChar(), units, length)) {
      return entry->decodedName;
    }
  }
  std::unique_ptr<TEVLightXmlNameEntry> entry(new TEVLightXmlNameEntry);
  entry->rawName.BuildFromUCChar(units, length);
  DecodeName(units, length, entry->decodedName);
  entry->hash = hash;
  entry->next = head;
  head = entry.get();
  TEVLightXmlNameEntry* added = entry.release();
  ++table->entryCount;
  // Entries stay where they are in memory, so the reference survives the rehash.
  if (table->entryCount / kMaxLoad > table->bucketCount)
    Grow(table);
  return added->decodedName;
}

void FreeNameTable(TEVLightXmlNameTable** table) {
  TEVLightXmlNameTable* freed = *table;
  *table = nullptr;
  for (uint32_t b = 0; b < freed->bucketCount; ++b) {
    TEVLightXmlNameEntry* entry = freed->buckets[b];
    while (entry != nullptr) {
      TEVLightXmlNameEntry* next = entry->next;
      delete entry;
      entry = next;
    }
  }
  delete[] freed->buckets;
  delete freed;
}
