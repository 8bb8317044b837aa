#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/TEVLightXmlNameTable.h"
#include "platform/TEVLightXmlNameHash.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"

using namespace TEVLightXmlInternal;

namespace {

// A table as a parse keeps it, on the stack.
struct TableHolder {
  TableHolder() { InitNameTable(storage); }
  ~TableHolder() { ReleaseNameTable(storage); }
  TableHolder(const TableHolder&) = delete;
  TableHolder& operator=(const TableHolder&) = delete;
  const TEVUnicodeString& Intern(const std::u16string& name) {
    return InternName(table, name.data(), static_cast<int>(name.size()));
  }
  TEVLightXmlNameTable storage;
  TEVLightXmlNameTable* table = &storage;
};

TEST(NameTable, HashesAsThePlatformDoes) {
  struct Case {
    std::u16string name;
    uint32_t hash;
    uint32_t bucket;
  };
  const Case kCases[] = {
      {u"", 0, 0},
      {u"a", 97, 97},
      {u"abc", 96354, 0},
      // 31 * 0xFFFF... wraps modulo 2^32, and bit 31 is cleared before the modulo.
      {u"\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF", 0x0FB2703Fu, 34},
  };
  for (const Case& c : kCases) {
    uint32_t hash = NameHash(c.name.data(), static_cast<int>(c.name.size()));
    EXPECT_EQ(c.hash, hash) << Show(c.name);
    EXPECT_EQ(c.bucket, hash % kTEVLightXmlNameBuckets) << Show(c.name);
  }
}

TEST(NameTable, StartsWith101EmptyBucketsAndEmptiesThemAgainOnRelease) {
  TableHolder holder;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(101u, holder.table->bucketCount);
    for (uint32_t b = 0; b < holder.table->bucketCount; ++b)
      EXPECT_EQ(nullptr, NameChain(*holder.table, b)) << round << " " << b;
    holder.Intern(u"a");
    holder.Intern(u"abc");
    EXPECT_NE(nullptr, NameChain(*holder.table, 97));
    ReleaseNameTable(holder.storage);
  }
}

TEST(NameTable, GivesOneDecodedObjectPerRawName) {
  TableHolder holder;
  const TEVUnicodeString& a = holder.Intern(u"a");
  EXPECT_EQ(&a, &holder.Intern(u"a"));
  const TEVUnicodeString& escaped = holder.Intern(u"_x0061_");
  EXPECT_NE(&a, &escaped);
  EXPECT_EQ(a, escaped);
  EXPECT_EQ("a", Show(escaped));
  // The empty name and "abc" share bucket 0; either order, each finds its own entry.
  for (bool emptyFirst : {true, false}) {
    TableHolder shared;
    const TEVUnicodeString& first = shared.Intern(emptyFirst ? u"" : u"abc");
    const TEVUnicodeString& second = shared.Intern(emptyFirst ? u"abc" : u"");
    EXPECT_EQ(&first, &shared.Intern(emptyFirst ? u"" : u"abc"));
    EXPECT_EQ(&second, &shared.Intern(emptyFirst ? u"abc" : u""));
    EXPECT_EQ(emptyFirst ? "" : "abc", Show(first));
    // Newest first within the chain.
    EXPECT_EQ(&second, &NameChain(*shared.table, 0)->decodedName);
  }
}

// A lookup first tries the name that followed the previous one last time: a different name of
// the same length, or one that shares its first or last units, must still find its own entry.
TEST(NameTable, FindsEachNameWhicheverCameBeforeIt) {
  const std::u16string kNames[] = {u"id", u"ia", u"part1_code", u"part2_code", u"part1_codf"};
  TableHolder holder;
  std::vector<const TEVUnicodeString*> first;
  for (const std::u16string& name : kNames) first.push_back(&holder.Intern(name));
  const int kOrder[] = {0, 2, 0, 3, 0, 2, 2, 1, 4, 3, 0, 1, 0, 2, 4, 2, 3};
  for (int i : kOrder) {
    const TEVUnicodeString& found = holder.Intern(kNames[i]);
    ASSERT_EQ(first[static_cast<size_t>(i)], &found) << Show(kNames[i]);
    EXPECT_EQ(Show(kNames[i]), Show(found));
  }
  EXPECT_EQ(5u, holder.table->entryCount);
}

// The bucket is the hash modulo the bucket count, taken without a division: the same value for
// every hash, at the table's sizes and at the extremes of both.
TEST(NameTable, BucketIsTheHashModuloTheCount) {
  const uint32_t kCounts[] = {2, 3, 101, 203, 407, 815, 1631, 1u << 16, 0x7FFFFFFFu, 0xFFFFFFFFu};
  std::vector<uint32_t> hashes = {0, 1, 96354, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  uint32_t x = 12345;
  for (int i = 0; i < 2000; ++i) {
    x = x * 1103515245u + 12345u;
    hashes.push_back(x);
  }
  for (uint32_t count : kCounts) {
    const uint64_t reciprocal = BucketReciprocal(count);
    for (uint32_t hash : hashes) {
      ASSERT_EQ(hash % count, BucketOf(hash, count, reciprocal)) << hash << " mod " << count;
      ASSERT_EQ((hash - hash % count) % count, BucketOf(hash - hash % count, count, reciprocal));
    }
  }
}

TEST(NameTable, GrowsAndKeepsEveryEntryWhereItWas) {
  TableHolder holder;
  std::vector<const TEVUnicodeString*> first;
  std::vector<std::u16string> names;
  for (int i = 0; i < 100000; ++i) {
    std::u16string name = u"n";
    for (int v = i; v > 0; v /= 26) name += static_cast<UCChar>(u'a' + v % 26);
    names.push_back(name);
    first.push_back(&holder.Intern(name));
  }
  EXPECT_GT(holder.table->bucketCount, 20000u);
  EXPECT_EQ(100000u, holder.table->entryCount);
  for (int i = 0; i < 100000; i += 7) {
    ASSERT_EQ(first[static_cast<size_t>(i)], &holder.Intern(names[static_cast<size_t>(i)])) << i;
  }
  EXPECT_EQ(100000u, holder.table->entryCount);
  EXPECT_EQ(Show(names[12345]), Show(*first[12345]));
}

// The longest chain of the table's buckets.
uint32_t LongestChain(const TEVLightXmlNameTable& table) {
  uint32_t longest = 0;
  for (uint32_t b = 0; b < table.bucketCount; ++b) {
    uint32_t length = 0;
    for (const TEVLightXmlNameEntry* e = NameChain(table, b); e != nullptr; e = e->next) ++length;
    if (length > longest)
      longest = length;
  }
  return longest;
}

TEST(NameTable, NamesThatShareOneHashStillFindTheirEntriesQuickly) {
  const int kNames = 4096;
  TableHolder holder;
  std::vector<std::u16string> names;
  std::vector<const TEVUnicodeString*> first;
  for (int i = 0; i < kNames; ++i) {
    names.push_back(CollidingName(i, 12));
    ASSERT_EQ(NameHash(names[0].data(), 24), NameHash(names[i].data(), 24));
    first.push_back(&holder.Intern(names.back()));
  }
  // One chain of 4096 entries without the keyed hash; a few entries each with it.
  EXPECT_TRUE(holder.table->keyed);
  EXPECT_LE(LongestChain(*holder.table), 16u);
  EXPECT_EQ(static_cast<uint32_t>(kNames), holder.table->entryCount);
  for (int i = 0; i < kNames; ++i) {
    ASSERT_EQ(first[static_cast<size_t>(i)], &holder.Intern(names[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(Show(names[static_cast<size_t>(i)]), Show(*first[static_cast<size_t>(i)]));
  }
  EXPECT_EQ(static_cast<uint32_t>(kNames), holder.table->entryCount);
}

TEST(NameTable, OrdinaryNamesKeepTheCheapHash) {
  // Numbered names, as generated documents have them, and words of a real vocabulary.
  TableHolder holder;
  for (int i = 0; i < 200000; ++i) {
    std::u16string name = u"item";
    for (char digit : std::to_string(i)) name += static_cast<UCChar>(digit);
    holder.Intern(name);
  }
  for (const char16_t* word : {u"xml", u"svg", u"path", u"g", u"rect", u"xml:lang", u"id"})
    holder.Intern(word);
  EXPECT_FALSE(holder.table->keyed);
}

TEST(KeyedHash, IsSipHash24UnderTheProcessKey) {
  // The reference vectors of SipHash-2-4: key 00 01 ... 0f, messages 00 01 ... of each length.
  const uint64_t k0 = 0x0706050403020100u;
  const uint64_t k1 = 0x0f0e0d0c0b0a0908u;
  unsigned char message[64];
  for (int i = 0; i < 64; ++i) message[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(0x726fdb47dd0e0e31u, TEVLightXmlSipHash24(k0, k1, message, 0));
  EXPECT_EQ(0x74f839c593dc67fdu, TEVLightXmlSipHash24(k0, k1, message, 1));
  EXPECT_EQ(0xa129ca6149be45e5u, TEVLightXmlSipHash24(k0, k1, message, 15));
  EXPECT_EQ(0x3f2acc7f57c29bdbu, TEVLightXmlSipHash24(k0, k1, message, 16));

  // The key stays the same for the process, and names that share NameHash do not share it.
  const std::u16string a = CollidingName(1, 8);
  const std::u16string b = CollidingName(2, 8);
  EXPECT_EQ(KeyedNameHash(a.data(), 16), KeyedNameHash(a.data(), 16));
  EXPECT_NE(KeyedNameHash(a.data(), 16), KeyedNameHash(b.data(), 16));
}

}  // namespace
