#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/TEVLightXmlNameTable.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"

namespace {

struct TableHolder {
  TableHolder() : table(CreateNameTable()) {}
  ~TableHolder() {
    if (table != nullptr)
      FreeNameTable(&table);
  }
  const TEVUnicodeString& Intern(const std::u16string& name) {
    return InternName(table, name.data(), static_cast<int>(name.size()));
  }
  TEVLightXmlNameTable* table;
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

TEST(NameTable, StartsWith101EmptyBuckets) {
  TableHolder holder;
  ASSERT_EQ(101u, holder.table->bucketCount);
  for (uint32_t b = 0; b < holder.table->bucketCount; ++b)
    EXPECT_EQ(nullptr, holder.table->buckets[b]);
  FreeNameTable(&holder.table);
  EXPECT_EQ(nullptr, holder.table);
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
    EXPECT_EQ(&second, &shared.table->buckets[0]->decodedName);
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

}  // namespace
