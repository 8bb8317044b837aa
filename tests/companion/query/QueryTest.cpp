/*
 * Checks the query engine against fixed answers: which expressions it refuses, what it computes
 * from different starting points, and how it copes with edited, very deep and cyclic trees. A
 * failure shows in one of two places: the query itself is false when the expression does not
 * compile, and the result is false when evaluating it fails. Messages are compared word for word,
 * so rewording one in the engine means changing it here. Most node-sets are compared through their
 * paths, which also fixes their order. Each test builds its own trees, so the tests can run in any
 * order.
 */
#include <string>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "TEVLightXmlCompanionQuery.h"
#include "gtest/gtest.h"

namespace {

TEVLightXmlDocument Load(const std::string& text) {
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value; after a failed
  // load the test goes on with the document it got.
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(text);
  EXPECT_TRUE(loaded) << loaded.Message();
  return loaded.Document();
}

// Keeps one entry for each node, in result order; a node whose path is gone shows as the word
// stale instead of shortening the list.
std::vector<std::string> Paths(const TEVLightXmlQueryResult& result) {
  std::vector<std::string> paths;
  for (const TEVLightXmlQueryNode& node : result.Nodes())
    paths.push_back(node.Path().value_or("stale"));
  return paths;
}

TEST(CompanionQuery, RefusesWhatIsNoExpressionWithItsOffset) {
  struct Case {
    const char* expression;
    std::size_t offset;
    const char* message;
  };
  // Offsets count from 0. An unclosed bracket is reported where it opens, so //book[1 gives 6, but
  // a missing operand where the text ends, so //book[ gives its length, 7.
  const Case kCases[] = {
      {"//book[", 7, "offset 7: the expression ends where an operand is expected"},
      {"//book[1", 6, "offset 6: '[' without ']'"},
      {"a]", 1, "offset 1: ']' without '['"},
      {"(1", 0, "offset 0: '(' without ')'"},
      {"1)", 1, "offset 1: ')' without '('"},
      {"count()", 0, "offset 0: count() takes 1 argument, not 0"},
      {"concat('a')", 0, "offset 0: concat() takes 2 or more arguments, not 1"},
      {"x + nosuch(1)", 4, "offset 4: no function named nosuch"},
      {"'open", 0, "offset 0: a literal without its closing quote"},
      {"a/", 2, "offset 2: a step expected after /"},
      {"nosuch::a", 0, "offset 0: no axis named nosuch"},
      {"namespace::*", 0, "offset 0: the namespace axis is not supported"},
      {"//x:a", 2, "offset 2: the prefix x is not bound"},
      {"a b", 2, "offset 2: an operator expected, not a name"},
      {"1 = = 2", 4, "offset 4: an expression expected before ="},
      {"a,b", 1, "offset 1: ',' outside a function call"},
      {"#", 0, "offset 0: an unexpected character"},
  };
  for (const Case& c : kCases) {
    TEVLightXmlQuery query(c.expression);
    EXPECT_FALSE(query) << c.expression;
    EXPECT_EQ(c.offset, query.ErrorOffset()) << c.expression;
    EXPECT_EQ(c.message, query.Message()) << c.expression;
    EXPECT_FALSE(query.Evaluate(Load("<a/>"))) << c.expression;
  }
}

TEST(CompanionQuery, EvaluationErrorsAreResults) {
  TEVLightXmlDocument doc = Load("<a><b/></a>");
  struct Case {
    const char* expression;
    const char* message;
  };
  // These all compile, since the type of an operand and the bound variables are checked only in
  // evaluation. The offset points at the part that fails: in 'a'/b that is the step b at 4, not
  // the slash at 3.
  const Case kCases[] = {
      {"$missing + 1", "offset 0: no variable $missing"},
      {"'a'/b", "offset 4: a path step from a value that is no node-set"},
      {"(1)[1]", "offset 3: a predicate on a value that is no node-set"},
      {"count(1)", "offset 0: count() needs a node-set"},
      {"1 | //b", "offset 2: '|' joins node-sets only"},
  };
  for (const Case& c : kCases) {
    TEVLightXmlQuery query(c.expression);
    ASSERT_TRUE(query) << query.Message();
    TEVLightXmlQueryResult result = query.Evaluate(doc);
    EXPECT_FALSE(result) << c.expression;
    EXPECT_EQ(c.message, result.Message()) << c.expression;
  }
  // The same query, once bound.
  TEVLightXmlQuery query("$missing + 1");
  // Variables can be bound after compiling, and the query needs no new parse: 2 + 1 = 3.
  query.SetVariable("missing", 2.0);
  EXPECT_EQ(3, query.Evaluate(doc).Number());
}

TEST(CompanionQuery, ContextIsTheNodeOrThePlaceAndItsWay) {
  TEVLightXmlDocument doc = Load("<r><a><b>1</b><b>2</b></a><a><b>3</b></a></r>");
  // ChildAt counts from 0 and paths from 1, so this is a[2]. A path gives an ordinal only where
  // siblings share the name, hence the plain b at its end.
  TEVLightXmlPlace second = TEVLightXmlPlace(doc).ChildAt(1);
  EXPECT_EQ((std::vector<std::string>{"/r/a[2]/b"}), Paths(TEVLightXmlQuery("b").Evaluate(second)));
  // From a place, the way up is known.
  EXPECT_EQ((std::vector<std::string>{"/r/a[1]", "/r/a[2]"}),
            Paths(TEVLightXmlQuery("../a").Evaluate(second)));
  EXPECT_EQ(3, TEVLightXmlQuery("count(//b)").Evaluate(second).Number());
  // From a bare node it starts the way: no parent.
  TEVLightXmlNode bare = doc.Root().ChildAt(1);
  // Exactly one node: with none, the unsigned size would wrap round to a huge number and fail too.
  EXPECT_EQ(0u, TEVLightXmlQuery("..").Evaluate(bare).Size() - 1);  // the root above it
  EXPECT_EQ(TEVLightXmlQueryNodeKind::kRoot, TEVLightXmlQuery("..").Evaluate(bare).At(0).Kind());
  // Only the b below the bare node counts, not the three of the document, as // starts from the
  // root above this node alone.
  EXPECT_EQ(1, TEVLightXmlQuery("count(//b)").Evaluate(bare).Number());
  // A stale place is refused, not followed.
  doc.Root().RemoveChild(second.Node());
  EXPECT_EQ("the place's way is stale", TEVLightXmlQuery("b").Evaluate(second).Message());
}

TEST(CompanionQuery, TextOfABareTreeIsTheElementsValue) {
  TEVLightXmlElement root;
  root.SetName("r");
  TEVLightXmlElement child;
  child.SetName("c");
  child.SetValue("v");
  root.AddChild(child);
  root.AddChild(child);  // one record, two nodes
  TEVLightXmlQueryResult texts =
      TEVLightXmlQuery("//text()").Evaluate(TEVLightXmlNode::Share(root));
  ASSERT_EQ(2u, texts.Size());
  EXPECT_EQ("/r/c[1]/text()", texts.At(0).Path().value_or(""));
  EXPECT_EQ("/r/c[2]/text()", texts.At(1).Path().value_or(""));
  EXPECT_EQ("vv", TEVLightXmlQuery("string(/)").Evaluate(TEVLightXmlNode::Share(root)).String());
}

TEST(CompanionQuery, ResultOutlivesEditsOfTheTree) {
  TEVLightXmlDocument doc = Load("<r><a x=\"1\">t</a></r>");
  // Document order puts an element before its attributes, so index 0 is a and index 1 its x.
  TEVLightXmlQueryResult result = TEVLightXmlQuery("//a | //@x").Evaluate(doc);
  ASSERT_EQ(2u, result.Size());
  doc.Root().RemoveChildren();
  doc = TEVLightXmlDocument();
  // The records stay while the result holds them; the way is stale.
  EXPECT_EQ("t", result.At(0).Value());
  EXPECT_EQ("1", result.At(1).Value());
  EXPECT_EQ(std::nullopt, result.At(0).Path());
}

TEST(CompanionQuery, DeepDocumentsAndExpressionsNeedNoRecursion) {
  // A call for each of a million levels would overflow any usual thread stack, so a recursive walk
  // would crash here.
  const int kDepth = 1000000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<d>";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</d>";
  TEVLightXmlDocument doc = Load(text);
  EXPECT_EQ(kDepth, TEVLightXmlQuery("count(//d)").Evaluate(doc).Number());
  EXPECT_EQ("x", TEVLightXmlQuery("string(/)").Evaluate(doc).String());
  EXPECT_EQ(kDepth, TEVLightXmlQuery("count(//text()/ancestor::d)").Evaluate(doc).Number());

  // Must stay even: the 10000 minus signs below cancel out to 1, and an odd number would give -1.
  const int kNesting = 10000;
  std::string nested = std::string(kNesting, '(') + "1" + std::string(kNesting, ')');
  EXPECT_EQ(1, TEVLightXmlQuery(nested).Evaluate(doc).Number());
  std::string negated(kNesting, '-');
  EXPECT_EQ(1, TEVLightXmlQuery(negated + "1").Evaluate(doc).Number());
  std::string calls;
  for (int i = 0; i < kNesting; ++i) calls += "string(";
  calls += "1" + std::string(kNesting, ')');
  EXPECT_EQ("1", TEVLightXmlQuery(calls).Evaluate(doc).String());
  // Predicates, unlike the forms above, have a limit. The text runs d[d[d and so on, with bracket
  // k at offset 2k - 1, so the first one too many, the 33rd, is at 65.
  std::string predicates = "d";
  for (int i = 0; i < kNesting; ++i) predicates += "[d";
  TEVLightXmlQuery tooDeep(predicates + std::string(kNesting, ']'));
  EXPECT_FALSE(tooDeep);
  EXPECT_EQ("offset 65: predicates nested deeper than 32", tooDeep.Message());
}

TEST(CompanionQuery, ATreeThatHoldsItselfEndsWithAnError) {
  TEVLightXmlElement outer;
  outer.SetName("o");
  TEVLightXmlElement inner;
  inner.SetName("i");
  outer.AddChild(inner);
  inner.AddChild(outer);
  // Each must end with the error, even //i, which meets a match at once. Together they reach the
  // loop by walking axes and by collecting text for a string or a number.
  const char* const kExpressions[] = {"//i",      "count(//*)",       "string(/)",
                                      "floor(/)", "//o/following::*", "translate(/, 'o', 'x')"};
  for (const char* expression : kExpressions) {
    TEVLightXmlQueryResult result =
        TEVLightXmlQuery(expression).Evaluate(TEVLightXmlNode::Share(outer));
    EXPECT_FALSE(result) << expression;
    EXPECT_EQ("the tree holds itself: an element is its own descendant", result.Message());
  }
  // Undoes the loop so that the two records stop holding each other. The checks before it are
  // EXPECTs, as an ASSERT would return without getting here.
  inner.RemoveChild(outer);
}

// From a place, the way down to it is the document's: the children before it count, and the
// default namespace declared above it is in scope.
TEST(CompanionQuery, PlaceKnowsItsOrdinalAndNamespace) {
  TEVLightXmlDocument doc = Load("<r xmlns='urn:x'><a><b>1</b></a><a><b>2</b></a><c/></r>");
  TEVLightXmlPlace first = TEVLightXmlPlace(doc).ChildAt(0);
  // The steps use * because all elements here are in urn:x, where an unprefixed name such as b
  // would match none.
  EXPECT_EQ((std::vector<std::string>{"/r/a[1]/b"}), Paths(TEVLightXmlQuery("*").Evaluate(first)));
  EXPECT_EQ((std::vector<std::string>{"/r/a[2]"}),
            Paths(TEVLightXmlQuery("following-sibling::*[1]").Evaluate(first)));
  EXPECT_EQ("urn:x", TEVLightXmlQuery("namespace-uri(.)").Evaluate(first).String());
  EXPECT_EQ("urn:x", TEVLightXmlQuery("namespace-uri(..)").Evaluate(first).String());
}

// A document without a root holds nothing, and its text is empty; a boolean reads as a word.
TEST(CompanionQuery, EmptyDocumentAndBooleanResults) {
  const TEVLightXmlDocument empty;
  EXPECT_EQ("", TEVLightXmlQuery("string(/)").Evaluate(empty).String());
  // The root node is no child of anything, so //node() leaves it out and the count is 0, not 1.
  EXPECT_EQ(0, TEVLightXmlQuery("count(//node())").Evaluate(empty).Number());
  EXPECT_EQ("true", TEVLightXmlQuery("1 = 1").Evaluate(empty).String());
  EXPECT_EQ("false", TEVLightXmlQuery("1 = 2").Evaluate(empty).String());
}

}  // namespace
