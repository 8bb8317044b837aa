// The index of a long attribute list against the plain walk of the list it stands for: every
// change goes to an element and to a list of pairs changed by walking it, and after each step
// the element must show the same names, in the same order, with the same values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TEVLightXmlElement.h"
#include "support/ForeignElement.h"
#include "support/TestTrees.h"
#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

namespace {

using Records = TEVLightXmlRecords;

TEVUnicodeString Units(const std::u16string& units) {
  return TEVUnicodeString(units.data(), static_cast<int>(units.size()));
}

std::u16string Numbered(int number) {
  std::u16string units = u"attribute-";
  for (char digit : std::to_string(number)) units.push_back(static_cast<char16_t>(digit));
  return units;
}

// The oracle: the attributes as a list of pairs, searched by walking it.
struct PlainList {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;

  void Set(const std::u16string& name, const std::u16string& value) {
    for (auto& pair : pairs) {
      if (pair.first == name) {
        pair.second = value;
        return;
      }
    }
    pairs.emplace_back(name, value);
  }
  void Remove(const std::u16string& name) {
    for (auto pair = pairs.begin(); pair != pairs.end(); ++pair) {
      if (pair->first == name) {
        pairs.erase(pair);
        return;
      }
    }
  }
};

// Changes an element and the oracle alike, and compares them.
class Pair {
 public:
  explicit Pair(TEVLightXmlElement& element) : m_element(element) {}

  void Set(const std::u16string& name, const std::u16string& value) {
    ASSERT_EQ(1, m_element.SetAttributeValue(Units(name), Units(value)));
    m_list.Set(name, value);
  }
  void Remove(const std::u16string& name) {
    m_element.RemoveAttribute(Units(name));
    m_list.Remove(name);
  }
  int Count() const { return static_cast<int>(m_list.pairs.size()); }
  bool Indexed() const {
    const TEVLightXmlElementData* record = Records::OfCarrier(m_element);
    return record != nullptr && Records::AttributesIndexed(*record);
  }
  bool Keyed() const {
    const TEVLightXmlElementData* record = Records::OfCarrier(m_element);
    return record != nullptr && Records::AttributesKeyed(*record);
  }

  // Iteration order and values, each name found as the walk finds it, and the absent names
  // given (removed ones, say) not found.
  void Compare(const std::vector<std::u16string>& absent = {}) const {
    size_t index = 0;
    for (void* position = m_element.GetAttributes(); position != nullptr; ++index) {
      const TEVUnicodeString& name = m_element.GetAttributeName(position);
      ASSERT_LT(index, m_list.pairs.size());
      ASSERT_EQ(Units(m_list.pairs[index].first), name) << index;
    }
    ASSERT_EQ(m_list.pairs.size(), index);
    const TEVLightXmlElementData* record = Records::OfCarrier(m_element);
    for (const auto& [name, value] : m_list.pairs) {
      const TEVUnicodeString key = Units(name);
      ASSERT_EQ(Units(value), m_element.GetAttributeValue(key)) << Show(name);
      ASSERT_EQ(Walk(*record, key), Records::FindAttribute(*record, key)) << Show(name);
    }
    const TEVUnicodeString fallback("fallback");
    for (const std::u16string& name : absent) {
      ASSERT_EQ(&fallback, &m_element.GetAttributeValue(Units(name), fallback)) << Show(name);
    }
  }

 private:
  static const TEVLightXmlAttributeEntry* Walk(const TEVLightXmlElementData& record,
                                               const TEVUnicodeString& name) {
    for (const TEVLightXmlAttributeEntry* entry = Records::FirstAttribute(record); entry != nullptr;
         entry = Records::NextAttribute(*entry)) {
      if (Records::AttributeName(*entry) == name)
        return entry;
    }
    return nullptr;
  }
  static std::string Show(const std::u16string& units) {
    return ::Show(units.data(), static_cast<int>(units.size()));
  }

  TEVLightXmlElement& m_element;
  PlainList m_list;
};

std::vector<std::u16string> NumberedNames(int count) {
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) names.push_back(Numbered(i));
  return names;
}

std::vector<std::u16string> CollidingNames(int count) {
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) names.push_back(CollidingName(i, 12));
  return names;
}

TEST(AttributeIndex, AgreesWithTheListWalk) {
  struct Case {
    const char* what;
    std::vector<std::u16string> names;
    std::function<void(Pair&, const std::vector<std::u16string>&)> script;
  };
  const Case kCases[] = {
      {"order kept, values replaced in place", NumberedNames(40),
       [](Pair& p, const auto& names) {
         for (const auto& name : names) p.Set(name, u"first");
         for (int i : {3, 0, 39, 17, 3}) p.Set(names[i], u"second");
         p.Compare();
       }},
      {"removal of the first, a middle and the last entry, then lookups", NumberedNames(40),
       [](Pair& p, const auto& names) {
         for (const auto& name : names) p.Set(name, name);
         p.Remove(names[0]);
         p.Compare({names[0]});
         p.Remove(names[20]);
         p.Compare({names[0], names[20]});
         p.Remove(names[39]);
         p.Compare({names[0], names[20], names[39]});
         p.Set(names[40 - 2], u"after");  // now the last, its successor gone
         p.Remove(names[1]);              // now the first
         p.Compare({names[1]});
       }},
      {"removal then the same name again goes to the end", NumberedNames(40),
       [](Pair& p, const auto& names) {
         for (const auto& name : names) p.Set(name, u"v");
         for (int i : {5, 0, 39, 21}) {
           p.Remove(names[i]);
           p.Set(names[i], u"again");
         }
         p.Compare();
       }},
      {"many names sharing one hash", CollidingNames(600),
       [](Pair& p, const auto& names) {
         for (const auto& name : names) p.Set(name, u"first");
         EXPECT_TRUE(p.Keyed());
         for (size_t i = 0; i < names.size(); i += 3) p.Set(names[i], u"second");
         for (size_t i = 1; i < names.size(); i += 5) p.Remove(names[i]);
         p.Compare({names[1], names[6]});
         for (size_t i = 1; i < names.size(); i += 10) p.Set(names[i], u"back");
         p.Compare();
       }},
      {"a few names sharing one hash among many others", NumberedNames(200),
       [](Pair& p, const auto& names) {
         const std::vector<std::u16string> colliding = CollidingNames(3);
         for (size_t i = 0; i < names.size(); ++i) {
           p.Set(names[i], u"v");
           if (i % 60 == 0)
             p.Set(colliding[i / 60 % 3], u"c");
         }
         EXPECT_FALSE(p.Keyed());
         p.Remove(colliding[1]);
         EXPECT_FALSE(p.Keyed());  // an ordinary removal keeps the plain hash
         p.Compare({colliding[1]});
       }},
      {"a short run of names sharing one hash", CollidingNames(20),
       [](Pair& p, const auto& names) {
         // Far fewer taken slots in a row than any run limit: the names of one hash alone tell.
         for (const auto& name : names) p.Set(name, u"v");
         EXPECT_TRUE(p.Keyed());
       }},
      {"big counts crossing the threshold both ways", NumberedNames(3000),
       [](Pair& p, const auto& names) {
         for (size_t i = 0; i < names.size(); ++i) {
           p.Set(names[i], u"v");
           // The index comes with the kIndexFrom-th name.
           ASSERT_EQ(p.Count() >= Records::kIndexFrom, p.Indexed()) << p.Count();
         }
         p.Compare();
         // Odd names from the front, then even ones from the back, down to nothing: the
         // index shrinks as it goes and is dropped below kIndexUntil.
         for (size_t i = 1; i < names.size(); i += 2) p.Remove(names[i]);
         p.Compare({names[1], names[2999]});
         for (size_t i = names.size(); i >= 2; i -= 2) {
           p.Remove(names[i - 2]);
           ASSERT_EQ(p.Count() >= Records::kIndexUntil, p.Indexed()) << p.Count();
           if (p.Count() % 97 == 0 || p.Count() < Records::kIndexFrom)
             p.Compare({names[i - 2]});
         }
         ASSERT_EQ(0, p.Count());
         // Up again, and around the threshold.
         for (int i = 0; i < 2000; ++i) p.Set(names[i], u"w");
         p.Compare();
         for (int i = 0; i < 2000 - Records::kIndexUntil; ++i) p.Remove(names[i]);
         EXPECT_TRUE(p.Indexed());
         p.Set(names[0], u"x");
         p.Remove(names[1995]);
         p.Remove(names[0]);
         EXPECT_FALSE(p.Indexed());
         p.Compare({names[0], names[1995]});
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A derived element takes the very same path.
    TEVLightXmlElement own;
    DerivedElement derived;
    for (TEVLightXmlElement* element : {&own, static_cast<TEVLightXmlElement*>(&derived)}) {
      Pair pair(*element);
      c.script(pair, c.names);
      pair.Compare();
    }
  }
}

TEST(AttributeIndex, RandomChangesAgreeWithTheListWalk) {
  // Names drawn from numbered and colliding ones, so that the list keeps crossing the
  // threshold and the index meets both; set three times as often as removed.
  std::vector<std::u16string> names = NumberedNames(150);
  for (const std::u16string& name : CollidingNames(50)) names.push_back(name);
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    uint32_t random = seed;
    auto next = [&random](uint32_t bound) {
      random = random * 1664525u + 1013904223u;
      return (random >> 8) % bound;
    };
    TEVLightXmlElement element;
    Pair pair(element);
    for (int step = 0; step < 20000; ++step) {
      // Stretches that only set, or mostly remove, so that counts go both ways.
      const bool removing = (step / 700) % 2 == 1;
      const std::u16string& name = names[next(static_cast<uint32_t>(names.size()))];
      if (next(4) < (removing ? 3u : 1u)) {
        pair.Remove(name);
      } else {
        pair.Set(name, Numbered(step));
      }
      if (step % 211 == 0) {
        ASSERT_NO_FATAL_FAILURE(pair.Compare());
      }
    }
    pair.Compare();
  }
}

TEST(AttributeIndex, GoesWithTheRecord) {
  // Shared, copied and released handles: the index lives and goes with the record (the
  // sanitizer build tells a leak or a use after free).
  TEVLightXmlElement first;
  for (int i = 0; i < 100; ++i) first.SetAttributeValue(Units(Numbered(i)), "v");
  {
    TEVLightXmlElement second(first);
    second.SetAttributeValue(Units(Numbered(100)), "w");
    first.Reset();
    EXPECT_EQ("w", second.GetAttributeValue(Units(Numbered(100))).ToUtf8());
    TEVLightXmlElement parent;
    parent.AddChild(second);
  }
  EXPECT_EQ(nullptr, first.GetAttributes());
}

}  // namespace
