/*
 * Exercises the node view over element trees: reading and writing names, text and typed
 * attributes, walking children, and building and changing trees. Trees come from Load() or are
 * built in place, and a view changes the element it refers to, not a copy, so several tests write
 * through one view and read through another or through the raw element interface. Lifetime is the
 * other theme: copied views, ranges and iterators must keep their element after the document is
 * gone. Deep chains check that walking and appending do not use one stack frame per level, and
 * appends that would close a cycle must be refused.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "gtest/gtest.h"

namespace {

// ASSERT cannot be used in a function that returns a value, so a failed load is recorded and the
// caller goes on with the document it got. That document holds the tree by itself once the result
// is gone.
TEVLightXmlDocument Load(const char* text) {
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(text);
  EXPECT_TRUE(loaded) << loaded.Message();
  return loaded.Document();
}

TEST(CompanionNode, ReadsNamesTextAndAttributesAsUtf8) {
  // Names and values mix two-, three- and four-byte UTF-8, and the references &lt; and &amp; must
  // come back as plain characters.
  TEVLightXmlDocument doc = Load(
      "<caf\xC3\xA9 \xE5\x90\x8D=\"\xE5\x80\xA4 \xF0\x9F\x98\x80\" empty=\"\" "
      "plain=\"1 &lt; 2\">\xE5\x85\x89 &amp; \xE5\xBD\xB1</caf\xC3\xA9>");
  TEVLightXmlNode root = doc.Root();
  EXPECT_EQ("caf\xC3\xA9", root.Name());
  EXPECT_TRUE(root.NameIs("caf\xC3\xA9"));
  EXPECT_EQ("\xE5\x85\x89 & \xE5\xBD\xB1", root.Text());
  EXPECT_EQ("\xE5\x80\xA4 \xF0\x9F\x98\x80", root.Attribute("\xE5\x90\x8D").value_or("?"));
  EXPECT_EQ("1 < 2", root.Attribute("plain").value_or("?"));
  // XML keeps an empty attribute value: present and empty (the forgiving parse drops it).
  EXPECT_EQ("", root.Attribute("empty").value_or("?"));
  // nullopt and an empty string are different answers: the first means no such attribute, the
  // second one that is there with nothing in it.
  EXPECT_EQ(std::nullopt, root.Attribute("none"));
  EXPECT_FALSE(root.HasAttribute("none"));

  // Set empty by the caller: present, and empty.
  ASSERT_TRUE(root.SetAttribute("empty", ""));
  EXPECT_EQ(std::optional<std::string>(""), root.Attribute("empty"));
  EXPECT_TRUE(root.HasAttribute("empty"));
}

template <typename T>
struct ValueCase {
  const char* text;  // null: no attribute
  TEVLightXmlValueStatus status;
  T value;  // the converted value, or the default 7 (true for bool)
};

template <typename T>
void CheckValues(const std::vector<ValueCase<T>>& cases, T defaultValue) {
  for (const ValueCase<T>& c : cases) {
    // A fresh document per row keeps "v" absent when the row's text is null; a reused one would
    // still hold the previous value.
    TEVLightXmlDocument doc("a");
    if (c.text != nullptr)
      doc.Root().SetAttribute("v", c.text);
    TEVLightXmlValue<T> value = doc.Root().AttributeAs<T>("v", defaultValue);
    const char* shown = c.text ? c.text : "(none)";
    EXPECT_EQ(c.status, value.Status()) << shown;
    EXPECT_EQ(c.value, value.Value()) << shown;
    // The result must be true for a converted value and for nothing else, even where a failed
    // row's default happens to equal a real value.
    EXPECT_EQ(c.status == TEVLightXmlValueStatus::kConverted, static_cast<bool>(value)) << shown;
  }
}

TEST(CompanionNode, TypedGettersConvertTheWholeValueOrSayWhyNot) {
  using S = TEVLightXmlValueStatus;
  // 2147483647 is the largest 32-bit int, and one more gives the default 7, not a clamped value.
  // The text must be the number and nothing besides: "42 " and "4x" are refused although both
  // begin with valid digits, and so is a leading plus sign.
  CheckValues<int>({{"42", S::kConverted, 42},
                    {"-7", S::kConverted, -7},
                    {"0", S::kConverted, 0},
                    {"2147483647", S::kConverted, 2147483647},
                    {"2147483648", S::kOutOfRange, 7},
                    {"-99999999999", S::kOutOfRange, 7},
                    {nullptr, S::kMissing, 7},
                    {"", S::kInvalid, 7},
                    {"abc", S::kInvalid, 7},
                    {" 42", S::kInvalid, 7},
                    {"42 ", S::kInvalid, 7},
                    {"+42", S::kInvalid, 7},
                    {"4x", S::kInvalid, 7},
                    {"4.5", S::kInvalid, 7},
                    {"0x10", S::kInvalid, 7},
                    {"\xD9\xA4", S::kInvalid, 7}},  // an Arabic-Indic digit
                   7);
  // T has to be spelled out: taken from the default 7 alone it would be int, and the first row
  // would not fit.
  CheckValues<long long>({{"9223372036854775807", S::kConverted, 9223372036854775807LL},
                          {"9223372036854775808", S::kOutOfRange, 7},
                          {"-12", S::kConverted, -12}},
                         7);
  // A double ends near 1.8e308, so 1e400 is out of range. The point is the decimal separator,
  // which makes "1,5" invalid and not 1 or 1.5.
  CheckValues<double>({{"1.5", S::kConverted, 1.5},
                       {"-2e3", S::kConverted, -2000.0},
                       {"1e400", S::kOutOfRange, 7.0},
                       {"1,5", S::kInvalid, 7.0},
                       {"1.5.2", S::kInvalid, 7.0},
                       {"", S::kInvalid, 7.0},
                       {nullptr, S::kMissing, 7.0}},
                      7.0);
  // The default is false here, so a failed row and a converted "0" carry the same value, and the
  // status is what tells them apart.
  CheckValues<bool>({{"true", S::kConverted, true},
                     {"false", S::kConverted, false},
                     {"1", S::kConverted, true},
                     {"0", S::kConverted, false},
                     {"TRUE", S::kInvalid, false},
                     {"yes", S::kInvalid, false},
                     {" true", S::kInvalid, false},
                     {nullptr, S::kMissing, false}},
                    false);
}

TEST(CompanionNode, LongNumbersAndTextValues) {
  TEVLightXmlDocument doc("a");
  // The 1 is the 101st decimal, giving 1e-101 in 103 characters. A conversion that cut the text
  // short would see zeros and return 0.
  std::string longNumber = "0." + std::string(100, '0') + "1";
  doc.Root().SetAttribute("v", longNumber);
  EXPECT_DOUBLE_EQ(1e-101, doc.Root().AttributeAs<double>("v").Value());

  doc.Root().SetText("123");
  EXPECT_EQ(123, doc.Root().TextAs<int>().Value());
  doc.Root().SetText("");
  // Empty text counts as missing, unlike an empty attribute, which is invalid: an element with no
  // text and one with empty text look the same.
  EXPECT_EQ(TEVLightXmlValueStatus::kMissing, doc.Root().TextAs<int>(5).Status());
  EXPECT_EQ(5, doc.Root().TextAs<int>(5).Value());
  EXPECT_STREQ("missing", doc.Root().TextAs<int>(5).Reason());
}

TEST(CompanionNode, TypedSettersWriteWhatTheGettersReadBack) {
  TEVLightXmlDocument doc("a");
  TEVLightXmlNode root = doc.Root();
  root.SetAttribute("i", -42);
  // This is 2^53 + 1, which a double cannot hold; written by way of a double it would end in 992.
  root.SetAttribute("big", 9007199254740993LL);
  root.SetAttribute("d", 0.1);
  root.SetAttribute("b", true);
  EXPECT_EQ("-42", root.Attribute("i").value());
  EXPECT_EQ("9007199254740993", root.Attribute("big").value());
  // The text is the shortest that reads back to the same double. With 17 digits it would be
  // 0.10000000000000001.
  EXPECT_EQ("0.1", root.Attribute("d").value());
  EXPECT_EQ("true", root.Attribute("b").value());
  EXPECT_EQ(0.1, root.AttributeAs<double>("d").Value());
  EXPECT_TRUE(root.AttributeAs<bool>("b").Value());
}

// Sets the value, checks the text stored (null: refused, nothing stored) and reads it back.
template <typename T>
void CheckCharacterRow(T value, const char* stored) {
  TEVLightXmlDocument doc("a");
  // The label shows the value as a number, since half a sequence or a lone surrogate has no
  // printable form.
  const std::string shown = std::string(typeid(T).name()) + " " + std::to_string(+value);
  EXPECT_EQ(stored != nullptr, doc.Root().SetAttribute("v", value)) << shown;
  if (stored == nullptr) {
    EXPECT_FALSE(doc.Root().HasAttribute("v")) << shown;
    return;
  }
  EXPECT_EQ(stored, doc.Root().Attribute("v").value_or("?")) << shown;
  EXPECT_EQ(value, doc.Root().AttributeAs<T>("v").Value()) << shown;
}

TEST(CompanionNode, CharacterTypesAreCharactersAndByteTypesNumbers) {
  // The code 59 is the character ';' as a char but the number "59" as a signed char. D800 is half
  // a surrogate pair and 110000 lies one past the last code point, so neither has a UTF-8 form and
  // both are refused.
  CheckCharacterRow(';', ";");
  CheckCharacterRow('\xC3', nullptr);  // half a UTF-8 sequence
  CheckCharacterRow(u'\u00E9', "\xC3\xA9");
  CheckCharacterRow(static_cast<char16_t>(0xD800), nullptr);
  CheckCharacterRow(U'\U0001F600', "\xF0\x9F\x98\x80");
  CheckCharacterRow(static_cast<char32_t>(0x110000), nullptr);
  CheckCharacterRow(L'\u20AC', "\xE2\x82\xAC");
  CheckCharacterRow(static_cast<signed char>(59), "59");
  CheckCharacterRow(static_cast<unsigned char>(200), "200");
  CheckCharacterRow(static_cast<std::int8_t>(-5), "-5");

  using S = TEVLightXmlValueStatus;
  // Status per target type for one text. No characters, or more than one, is invalid; one
  // character too large for the type is out of range. The two-byte C3 A9 is too much for a char
  // but fits one char16_t, while U+1F600 needs two units and fits neither.
  struct Read {
    const char* text;
    S asChar;
    S asChar16;
  };
  for (const Read& row : {Read{"ab", S::kInvalid, S::kInvalid}, Read{"", S::kInvalid, S::kInvalid},
                          Read{"\xC3\xA9", S::kOutOfRange, S::kConverted},
                          Read{"\xF0\x9F\x98\x80", S::kOutOfRange, S::kOutOfRange}}) {
    TEVLightXmlDocument doc("a");
    doc.Root().SetAttribute("v", row.text);
    EXPECT_EQ(row.asChar, doc.Root().AttributeAs<char>("v", '?').Status()) << row.text;
    EXPECT_EQ('?', doc.Root().AttributeAs<char>("v", '?').Value()) << row.text;
    EXPECT_EQ(row.asChar16, doc.Root().AttributeAs<char16_t>("v").Status()) << row.text;
  }
  TEVLightXmlDocument doc("a");
  doc.Root().SetText(";");
  EXPECT_EQ(';', doc.Root().TextAs<char>().Value());
  doc.Root().SetText("59");
  // The two digits are not read as the code of ';': a char is read from a single character.
  EXPECT_EQ(S::kInvalid, doc.Root().TextAs<char>().Status());
}

TEST(CompanionNode, WalksChildrenAndAttributesInOrder) {
  TEVLightXmlDocument doc =
      Load("<r><a n=\"1\"/>text<b/><a n=\"2\" m=\"x\"><a n=\"inner\"/></a><c/></r>");
  TEVLightXmlNode root = doc.Root();
  std::string names;
  for (TEVLightXmlNode child : root.Children()) names += child.Name();
  // The text between the elements is passed over and the nested <a> is not counted, since children
  // are direct child elements.
  EXPECT_EQ("abac", names);

  std::string values;
  for (const TEVLightXmlNode& a : root.Children("a")) values += a.Attribute("n").value_or("?");
  EXPECT_EQ("12", values);
  EXPECT_EQ(4u, root.ChildCount());
  EXPECT_EQ(2u, root.ChildCount("a"));
  EXPECT_EQ(0u, root.ChildCount("none"));
  EXPECT_EQ("1", root.Child("a").Attribute("n").value_or("?"));
  EXPECT_EQ("b", root.Child("b").Name());
  EXPECT_TRUE(root.Child("none").IsEmpty());
  EXPECT_EQ("a", root.FirstChild().Name());
  EXPECT_TRUE(root.Child("b").FirstChild().IsEmpty());

  std::string pairs;
  for (TEVLightXmlAttribute attribute : root.Child("c").Attributes()) pairs += attribute.Name();
  EXPECT_EQ("", pairs);
  TEVLightXmlNode second;
  // The loop ends with the last match in the view, here the second <a>; the view stays usable
  // after the loop and its range are gone.
  for (TEVLightXmlNode a : root.Children("a")) second = a;
  for (TEVLightXmlAttribute attribute : second.Attributes())
    pairs += attribute.Name() + "=" + attribute.Value() + ";";
  // Attributes come in the order they were written, n before m, not sorted by name.
  EXPECT_EQ("n=2;m=x;", pairs);
}

// A range gives out its children as lent views, which refer to the list's element without a handle
// of their own and so cost little in a loop. Copying one into a named view takes a handle, and
// that is what may be kept beyond the loop.
TEST(CompanionNode, LoopsLendChildrenAndCopiesKeepThem) {
  TEVLightXmlDocument doc = Load("<r><a><x/><y/></a><b><z/></b></r>");
  // Nested loops over lent children, the inner ranges made from them.
  std::string names;
  for (const TEVLightXmlNode& child : doc.Root().Children()) {
    EXPECT_FALSE(child.HoldsHandle());
    for (const TEVLightXmlNode& grandchild : child.Children()) names += grandchild.Name();
  }
  EXPECT_EQ("xyz", names);

  // A lent child is the list's own handle: changes through it are the tree's.
  void* position = doc.Root().Element().GetChildren();
  // GetChild returns the child at the position and moves the position on, so it takes a variable
  // and not the result of GetChildren directly.
  TEVLightXmlElementItf* first = &doc.Root().Element().GetChild(position);
  for (const TEVLightXmlNode& child : doc.Root().Children()) {
    if (child.NameIs("a")) {
      // Comparing addresses shows that the lent view refers to the very object in the parent's
      // list, not to an equal handle beside it.
      EXPECT_EQ(first, &child.Element());
    }
  }

  // A copy holds a handle of its own: it outlives its removal and the whole tree.
  TEVLightXmlNode kept;
  for (const TEVLightXmlNode& child : doc.Root().Children()) {
    // The assignment makes the view own a handle; without it, the removal and the reset of the
    // document below would leave kept with nothing.
    if (child.NameIs("a"))
      kept = child;
  }
  EXPECT_TRUE(kept.HoldsHandle());
  EXPECT_TRUE(doc.Root().RemoveChild(kept));
  doc = TEVLightXmlDocument();
  EXPECT_EQ("a", kept.Name());
  EXPECT_EQ(2u, kept.ChildCount());
  TEVLightXmlChildRange range = kept.Children();
  // The range was made from kept, which now turns empty, so the walk below works only if the range
  // keeps the element itself.
  kept = TEVLightXmlNode();
  names.clear();
  for (TEVLightXmlNode child : range) names += child.Name();  // the range holds the element
  EXPECT_EQ("xy", names);
}

// An iterator kept from a temporary range carries what it walks: it steps on after the range, the
// view it was made from, and the document are gone (AddressSanitizer watches the scope).
TEST(CompanionNode, IteratorsOutliveTheirTemporaryRanges) {
  // The walk is a plain function pointer, so the lambdas capture nothing; the document comes in by
  // reference so that a case can drop the tree halfway through its walk.
  struct Case {
    const char* range;
    std::string (*walk)(TEVLightXmlDocument& doc);
    const char* expected;
  };
  const Case cases[] = {
      {"Children()",
       [](TEVLightXmlDocument& doc) {
         // The view and the range are temporaries that end with this statement. The next line
         // drops the tree, after which the iterator alone keeps what it walks.
         auto it = doc.Root().Children().begin();
         doc = TEVLightXmlDocument();
         std::string seen = it->Name();
         ++it;
         return seen + it->Name();
       },
       "ab"},
      {"Children(name)",
       [](TEVLightXmlDocument& doc) {
         auto it = doc.Root().Children("a").begin();
         doc = TEVLightXmlDocument();
         std::string seen = it->Attribute("n").value_or("?");
         ++it;
         return seen + it->Attribute("n").value_or("?");
       },
       "12"},
      {"Nodes()",
       [](TEVLightXmlDocument& doc) {
         // The second node is the text "t", which Nodes() includes and the Children() case above
         // steps over on its way from a to b.
         auto it = doc.Root().Nodes().begin();
         doc = TEVLightXmlDocument();
         ++it;
         return it->Name();
       },
       "#text"},
      {"Attributes()",
       [](TEVLightXmlDocument& doc) {
         auto it = doc.Root().Attributes().begin();
         doc = TEVLightXmlDocument();
         std::string seen = (*it).Name();
         ++it;
         return seen + (*it).Name() + "=" + (*it).Value();
       },
       "pq=2"},
  };
  for (const Case& c : cases) {
    // Loaded anew for each case, because the walk empties the document.
    TEVLightXmlDocument doc = Load("<r p=\"1\" q=\"2\"><a n=\"1\"/>t<b/><a n=\"2\"/></r>");
    EXPECT_EQ(c.expected, c.walk(doc)) << c.range;
  }
}

// The callback gets the elements below the starting one, parents before their children, with depth
// 1 for direct children; the starting element itself is not passed in. It may return nothing or a
// bool, and a bool decides whether to go down.
TEST(CompanionNode, WalksEveryElementInOrderWithoutRecursion) {
  TEVLightXmlDocument doc = Load("<r><a><x/><y><z/></y></a><b/></r>");
  std::string seen;
  TEVLightXmlWalk(doc.Root(), [&seen](const TEVLightXmlNode& element, int depth) {
    seen += element.Name() + std::to_string(depth) + " ";
  });
  EXPECT_EQ("a1 x2 y2 z3 b1 ", seen);

  // false keeps the walk out of an element's children.
  seen.clear();
  TEVLightXmlWalk(doc.Root(), [&seen](const TEVLightXmlNode& element, int) {
    seen += element.Name();
    return !element.NameIs("y");
  });
  // The refused y is itself still visited; only its child z is missing.
  EXPECT_EQ("axyb", seen);

  // Deeper than any stack would take with one call per level.
  TEVLightXmlDocument deep("d");
  TEVLightXmlNode at = deep.Root();
  // Each step descends into the child just added, so the root ends up with 200000 levels below it.
  // In a single chain the last call is the deepest, which lets the lambda simply overwrite its
  // result.
  for (int i = 0; i < 200000; ++i) at = at.AppendChild("d");
  int deepest = 0;
  TEVLightXmlWalk(deep.Root(), [&deepest](const TEVLightXmlNode&, int depth) { deepest = depth; });
  EXPECT_EQ(200000, deepest);
  // Walking from an empty view must not call back at all.
  TEVLightXmlWalk(TEVLightXmlNode(), [](const TEVLightXmlNode&, int) { ADD_FAILURE(); });
}

TEST(CompanionNode, EmptyViewsGiveEmptyResultsAndRefuseChanges) {
  TEVLightXmlNode none;
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_FALSE(none);
  EXPECT_EQ("", none.Name());
  EXPECT_EQ("", none.Text());
  EXPECT_EQ(std::nullopt, none.Attribute("x"));
  EXPECT_EQ(0u, none.ChildCount());
  EXPECT_FALSE(none.SetName("x"));
  EXPECT_FALSE(none.SetText("x"));
  EXPECT_FALSE(none.SetAttribute("x", "1"));
  EXPECT_FALSE(none.RemoveAttribute("x"));
  EXPECT_TRUE(none.AppendChild("x").IsEmpty());
  // An empty view still gives a valid reference, the library's NullElement, and a view made from
  // NullElement is empty in turn. Code that goes down to the element interface therefore needs no
  // null pointer check.
  EXPECT_EQ(&NullElement, &none.Element());
  for (TEVLightXmlNode child : none.Children()) ADD_FAILURE() << child.Name();
  for (TEVLightXmlAttribute attribute : none.Attributes()) ADD_FAILURE() << attribute.Name();
  EXPECT_TRUE(TEVLightXmlNode(NullElement).IsEmpty());
  EXPECT_TRUE(TEVLightXmlDocument().Root().IsEmpty());
}

TEST(CompanionNode, BuildsAndChangesTrees) {
  TEVLightXmlDocument doc("order");
  TEVLightXmlNode order = doc.Root();
  TEVLightXmlNode item = order.AppendChild("item");
  ASSERT_FALSE(item.IsEmpty());
  EXPECT_TRUE(item.SetText("th\xC3\xA9"));
  EXPECT_TRUE(item.SetAttribute("qty", 2));
  order.AppendChild("item").SetAttribute("qty", 3);
  order.AppendChild("note");
  EXPECT_EQ(3u, order.ChildCount());
  // The view that AppendChild returned is the child in the tree.
  EXPECT_EQ("th\xC3\xA9", order.Child("item").Text());
  // Looked up again by name, the child is the same element, so text set through item after the
  // append had reached the tree.
  EXPECT_TRUE(order.Child("item").SameElement(item));

  EXPECT_TRUE(item.RemoveAttribute("qty"));
  EXPECT_FALSE(item.RemoveAttribute("qty"));
  EXPECT_FALSE(item.HasAttribute("qty"));
  EXPECT_TRUE(item.SetName("line"));
  EXPECT_EQ("line", order.FirstChild().Name());

  EXPECT_TRUE(order.RemoveChild(item));
  // A second removal reports false, as the element is no longer among the children; the attribute
  // above behaves the same way.
  EXPECT_FALSE(order.RemoveChild(item));
  EXPECT_EQ(2u, order.ChildCount());
  EXPECT_EQ("3", order.FirstChild().Attribute("qty").value_or("?"));
  // Removed from the tree, the element lives on in its view.
  EXPECT_EQ("line", item.Name());

  // Shared, not copied: the same element under two parents.
  TEVLightXmlNode note = order.Child("note");
  TEVLightXmlNode other = order.AppendChild("other");
  EXPECT_TRUE(other.AppendChild(note));
  // Set through the view from the first parent and read through the second, the text proves that
  // the append did not copy the element.
  note.SetText("seen twice");
  EXPECT_EQ("seen twice", other.FirstChild().Text());
  // An element cannot hold itself.
  EXPECT_FALSE(other.AppendChild(other));

  // Removing the child the loop is at.
  for (TEVLightXmlNode child : order.Children())
    if (child.NameIs("item"))
      order.RemoveChild(child);
  // The loop removes the item it stands on and still reaches its end. Its variable is a copy with
  // its own handle, so the removed element lasts until the step is over. Of item, note and other,
  // two remain.
  EXPECT_EQ(2u, order.ChildCount());
  EXPECT_EQ(0u, order.ChildCount("item"));
}

// Appending an element to its own descendant would make a tree that holds itself, so AppendChild
// looks for the target below the new child first. Here c is three levels under the root, and the
// rows try itself and each level above it.
TEST(CompanionNode, AppendChildRefusesTheElementsOwnAncestors) {
  TEVLightXmlDocument doc("root");
  TEVLightXmlNode a = doc.Root().AppendChild("a");
  TEVLightXmlNode b = a.AppendChild("b");
  TEVLightXmlNode c = b.AppendChild("c");
  struct Case {
    const char* shown;
    TEVLightXmlNode ancestor;
  };
  for (const Case& row :
       {Case{"itself", c}, Case{"parent", b}, Case{"grandparent", a}, Case{"root", doc.Root()}}) {
    EXPECT_FALSE(c.AppendChild(row.ancestor)) << row.shown;
    // A refusal must leave c unchanged, with no half-made child.
    EXPECT_EQ(0u, c.ChildCount()) << row.shown;
  }
  // A cousin's subtree is searched, and holds no ancestor.
  TEVLightXmlNode cousin = a.AppendChild("cousin");
  // The cousin already sits under a and is now shared with c. That is allowed, as nothing below it
  // leads back to c.
  EXPECT_TRUE(c.AppendChild(cousin));

  // A cycle made through the element interface ends the search: x holds y, which holds x.
  TEVLightXmlNode x = doc.Root().AppendChild("x");
  TEVLightXmlNode y = x.AppendChild("y");
  // The raw AddChild accepts the cycle that the view would refuse. The search started by the next
  // appends then has to remember where it has been, or it would circle between x and y for ever.
  ASSERT_EQ(1, y.Element().AddChild(x.Element()));
  TEVLightXmlNode w = doc.Root().AppendChild("w");
  EXPECT_TRUE(w.AppendChild(x));
  // Refused because w has held x since the line above.
  EXPECT_FALSE(x.AppendChild(w));
  // Breaks the cycle before the test ends; otherwise x and y would go on holding each other after
  // the document has let go of them.
  y.Element().RemoveChild(x.Element());
}

// The first append searches a million levels for the top element and finds nothing; the second
// starts at the top and has to find the chain's end right at the bottom. One call per level would
// run out of stack, and the same goes for releasing the chain when the test ends.
TEST(CompanionNode, AppendsAMillionDeepChainAtTheTop) {
  TEVLightXmlDocument chain("n");
  TEVLightXmlNode end = chain.Root();
  for (int i = 0; i < 1000000; ++i) end = end.AppendChild("n");
  TEVLightXmlDocument doc("top");
  EXPECT_TRUE(doc.Root().AppendChild(chain.Root()));
  EXPECT_FALSE(end.AppendChild(doc.Root()));
}

// A caller's own implementation of the interface, reached only through its operations.
class RecordingElement : public TEVLightXmlElementItf {
 public:
  TEVLightXmlElementItf& Assign(const TEVLightXmlElementItf& source) override {
    return m_inner.Assign(source);
  }
  int AddChild(const TEVLightXmlElementItf& child) override { return m_inner.AddChild(child); }
  void RemoveChild(const TEVLightXmlElementItf& child) override { m_inner.RemoveChild(child); }
  // Positions are those of the inner element: they come from its GetChildren or GetAttributes and
  // go back to its GetChild or GetAttributeName unchanged, so they must not be mixed with another
  // element's.
  void* GetChildren() const override { return m_inner.GetChildren(); }
  TEVLightXmlElementItf& GetChild(void*& position) const override {
    return m_inner.GetChild(position);
  }
  const TEVUnicodeString& GetName() const override { return m_inner.GetName(); }
  int SetName(const TEVUnicodeString& name) override {
    // Counted before the inner call, so a refused change counts too. The other two setters do the
    // same, while adding and removing children or attributes is not counted.
    ++changes;
    return m_inner.SetName(name);
  }
  void* GetAttributes() const override { return m_inner.GetAttributes(); }
  const TEVUnicodeString& GetAttributeName(void*& position) const override {
    return m_inner.GetAttributeName(position);
  }
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name) const override {
    return m_inner.GetAttributeValue(name);
  }
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name,
                                            const TEVUnicodeString& fallback) const override {
    return m_inner.GetAttributeValue(name, fallback);
  }
  int SetAttributeValue(const TEVUnicodeString& name, const TEVUnicodeString& value) override {
    ++changes;
    return m_inner.SetAttributeValue(name, value);
  }
  void RemoveAttribute(const TEVUnicodeString& name) override { m_inner.RemoveAttribute(name); }
  const TEVUnicodeString& GetValue() const override { return m_inner.GetValue(); }
  int SetValue(const TEVUnicodeString& value) override {
    ++changes;
    return m_inner.SetValue(value);
  }
  void Reset() override { m_inner.Reset(); }

  int changes = 0;

 private:
  TEVLightXmlElement m_inner;
};

TEST(CompanionNode, MixesWithTheElementInterface) {
  // A view of the caller's own element is a reference to it: changes land in the caller's
  // object, even one that had no data yet.
  TEVLightXmlElement mine;
  TEVLightXmlNode view(mine);
  EXPECT_TRUE(view.SetName("mine"));
  EXPECT_EQ(TEVLightXmlUnicode("mine"), mine.GetName());
  // The view refers to the caller's object at its own address and does not wrap a second handle to
  // the same data.
  EXPECT_EQ(&mine, &view.Element());
  TEVLightXmlNode child = view.AppendChild("child");
  void* position = mine.GetChildren();
  // The child appended through the view can be reached through the plain interface, so both work
  // on one list of children.
  EXPECT_EQ(TEVLightXmlUnicode("child"), mine.GetChild(position).GetName());

  // Any implementation: the view calls its operations.
  RecordingElement recording;
  TEVLightXmlNode custom(recording);
  custom.SetName("r");
  custom.SetAttribute("a", "1");
  custom.SetText("t");
  // One call for each of the three setters above: the view neither bypasses the interface nor
  // writes twice.
  EXPECT_EQ(3, recording.changes);
  EXPECT_EQ("1", custom.Attribute("a").value_or("?"));
  EXPECT_EQ(std::nullopt, custom.Attribute("b"));

  // A document from a tree built underneath, and back.
  TEVLightXmlDocument doc(mine);
  EXPECT_EQ("child", doc.Root().FirstChild().Name());
  EXPECT_EQ(&mine.GetName(), &doc.Element().GetName());  // one shared record
  TEVLightXmlParser parser;
  TEVLightXmlOutputStreamBuffer memory;
  // The library's own writer takes the view's element as it is, with no conversion back.
  EXPECT_EQ(1, parser.GetXml(doc.Root().Element(), memory));
}

TEST(CompanionNode, ViewsAreCheapHandlesThatKeepTheirElement) {
  TEVLightXmlNode child;
  {
    TEVLightXmlDocument doc("root");
    // The view is taken from a document that ends with this block, so from there on it is the
    // child's handle and not the root that keeps the element and its grandchild.
    child = doc.Root().AppendChild("kept");
    child.AppendChild("grandchild");
  }
  // The document is gone; the view's handle keeps the element and what it holds.
  EXPECT_EQ("kept", child.Name());
  EXPECT_EQ("grandchild", child.FirstChild().Name());
  TEVLightXmlNode copy = child;
  EXPECT_TRUE(copy.SameElement(child));
  // Two handles at different addresses lead to one element, which is why SameElement is the test
  // for identity and comparing addresses is not.
  EXPECT_NE(&copy.Element(), &child.Element());  // each view has its own handle
  // The new value is reached through the old one, so the assignment has to take the grandchild
  // before it lets go of its element. It points copy elsewhere and does not write to the element,
  // so child is unaffected.
  copy = copy.FirstChild();
  EXPECT_EQ("grandchild", copy.Name());
  EXPECT_EQ("kept", child.Name());
}

// The full shape's text, comments, processing instructions and references are children with
// reserved names: the element navigation passes them by, the node range has them all.
TEST(CompanionNode, ElementNavigationPassesTheFullShapesOtherNodesBy) {
  TEVLightXmlDocument doc("r");
  TEVLightXmlElement& root = doc.Element();
  // Builds nodes through the raw interface, which accepts the reserved names that the view
  // refuses. The returned handle shares its record with the one in the parent's list, so values
  // set or children added after the append still reach the tree.
  const auto add = [](TEVLightXmlElement& parent, const char* name) {
    TEVLightXmlElement child;
    child.SetName(name);
    parent.AddChild(child);
    return child;
  };
  add(root, "#text").SetValue("a");
  add(root, "x");
  add(root, "#comment");
  TEVLightXmlElement y = add(root, "y");
  add(y, "#pi").SetAttributeValue("target", "t");
  add(y, "z");
  add(root, "#ref");
  add(root, "x");

  const auto names = [](const TEVLightXmlChildRange& range) {
    std::string out;
    for (TEVLightXmlNode node : range) out += node.Name() + " ";
    return out;
  };
  TEVLightXmlNode r = doc.Root();
  EXPECT_EQ("x y x ", names(r.Children()));
  EXPECT_EQ("x x ", names(r.Children("x")));
  // Asking for a reserved name finds nothing even though such a node is there, because the name
  // filter applies to elements only.
  EXPECT_EQ("", names(r.Children("#comment")));
  EXPECT_EQ("#text x #comment y #ref x ", names(r.Nodes()));
  EXPECT_EQ(3u, r.ChildCount());
  EXPECT_EQ(2u, r.ChildCount("x"));
  EXPECT_EQ(0u, r.ChildCount("#text"));
  EXPECT_EQ("x", r.FirstChild().Name());
  EXPECT_TRUE(r.Child("#comment").IsEmpty());
  // The #pi comes before z in the list, so the first child is the first element, not the first
  // node.
  EXPECT_EQ("z", r.Child("y").FirstChild().Name());
  std::string walked;
  TEVLightXmlWalk(r, [&](const TEVLightXmlNode& element, int depth) {
    walked += element.Name() + std::to_string(depth) + " ";
  });
  // The walk follows the same rule as Children(): the node inside y is left out and z keeps depth
  // 2.
  EXPECT_EQ("x1 y1 z2 x1 ", walked);

  std::vector<TEVLightXmlNodeKind> kinds;
  for (TEVLightXmlNode node : r.Nodes()) kinds.push_back(node.Kind());
  const std::vector<TEVLightXmlNodeKind> expected = {
      TEVLightXmlNodeKind::kText,    TEVLightXmlNodeKind::kElement, TEVLightXmlNodeKind::kComment,
      TEVLightXmlNodeKind::kElement, TEVLightXmlNodeKind::kRef,     TEVLightXmlNodeKind::kElement};
  EXPECT_EQ(expected, kinds);

  // Reserved names come from reading, never from renaming or appending; other '#' names are
  // names like any.
  TEVLightXmlNode x = r.FirstChild();
  // The refused name must leave the old one in place.
  EXPECT_FALSE(x.SetName("#text"));
  EXPECT_EQ("x", x.Name());
  EXPECT_TRUE(r.AppendChild("#comment").IsEmpty());
  // Just the exact reserved names are special, so one letter more makes an ordinary name. It is
  // set back to "x" below because the last check lists the names again.
  EXPECT_TRUE(x.SetName("#texts"));
  EXPECT_TRUE(x.IsElement());
  EXPECT_TRUE(x.SetName("x"));

  // RemoveChild takes an element or any other node.
  TEVLightXmlNode comment;
  // The node range is the way to get at the comment, since Child("#comment") gives an empty view.
  for (TEVLightXmlNode node : r.Nodes()) {
    if (node.Kind() == TEVLightXmlNodeKind::kComment)
      comment = node;
  }
  EXPECT_FALSE(comment.IsElement());
  EXPECT_TRUE(r.RemoveChild(comment));
  EXPECT_TRUE(r.RemoveChild(r.Child("y")));
  // Removing y took its #pi and z along, and the remaining nodes keep their order.
  EXPECT_EQ("#text x #ref x ", names(r.Nodes()));
}

}  // namespace
