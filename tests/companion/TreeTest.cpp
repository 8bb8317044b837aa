/*
 * Edits, copies and searches XML trees, then checks places, which remember the way from a starting
 * element down to a node. Load parses a literal and Xml writes a node back as markup, so one
 * string comparison covers the whole tree after an edit, including what a refused call must leave
 * untouched. Parents, siblings, paths and namespace scopes are all worked out along a place's
 * remembered way.
 */
#include <string>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "TEVLightXmlCompanionPlace.h"
#include "gtest/gtest.h"

namespace {

TEVLightXmlDocument Load(const char* text) {
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(text);
  // ASSERT_TRUE returns without a value, so it cannot stand in a function that returns a document.
  // After a failed load the calling test therefore goes on.
  EXPECT_TRUE(loaded) << loaded.Message();
  return loaded.Document();
}

// The element as the XML writer puts it, without a declaration.
std::string Xml(const TEVLightXmlNode& node) {
  std::string text = TEVLightXmlSaveString(node).Text();
  if (text.compare(0, 5, "<?xml") == 0)
    text.erase(0, text.find("?>") + 2);
  // Takes one newline off the front or the back per pass until neither end has one. The empty test
  // comes first because front and back need a character.
  while (!text.empty() && (text.front() == '\n' || text.back() == '\n'))
    text.erase(text.front() == '\n' ? 0 : text.size() - 1, 1);
  return text;
}

TEST(CompanionTree, InsertsBeforeAndAfterAChild) {
  struct Case {
    bool after;
    const char* reference;
    const char* expected;
  };
  // The text t between b and c shows that x lands right next to its reference: before c it comes
  // after t, not before it.
  const Case kCases[] = {
      {false, "a", "<r><x/><a/><b/>t<c/></r>"},
      {true, "a", "<r><a/><x/><b/>t<c/></r>"},
      {false, "c", "<r><a/><b/>t<x/><c/></r>"},
      {true, "c", "<r><a/><b/>t<c/><x/></r>"},
  };
  for (const Case& c : kCases) {
    TEVLightXmlDocument doc = Load("<r><a/><b/>t<c/></r>");
    TEVLightXmlNode root = doc.Root();
    TEVLightXmlNode reference = root.Child(c.reference);
    TEVLightXmlNode x =
        c.after ? root.InsertChildAfter("x", reference) : root.InsertChildBefore("x", reference);
    ASSERT_TRUE(x) << c.reference;
    EXPECT_EQ(c.expected, Xml(root)) << c.after << c.reference;
  }
  // A reference that is no child, a reserved name and a child that would contain its parent
  // are refused, and leave the list as it was.
  TEVLightXmlDocument doc = Load("<r><a><b/></a></r>");
  TEVLightXmlNode root = doc.Root();
  TEVLightXmlNode a = root.Child("a");
  EXPECT_FALSE(root.InsertChildAfter("x", a.Child("b")));
  EXPECT_FALSE(root.InsertChildAfter("#text", a));
  EXPECT_FALSE(a.InsertChildBefore(root, a.Child("b")));
  EXPECT_FALSE(root.InsertChildBefore("x", TEVLightXmlNode()));
  EXPECT_EQ("<r><a><b/></a></r>", Xml(root));
}

TEST(CompanionTree, CopySharesNothingAndRefusesACycle) {
  TEVLightXmlDocument doc = Load("<r k=\"1\">v<a><b>t</b><!--c--></a></r>");
  TEVLightXmlNode copy = doc.Root().Copy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(Xml(doc.Root()), Xml(copy));
  // Changes an attribute, a text and a child list at different levels, so that an element shared
  // with the original at one of them would show in its markup.
  copy.SetAttribute("k", "2");
  copy.Child("a").Child("b").SetText("changed");
  copy.Child("a").AppendChild("new");
  EXPECT_EQ("<r k=\"1\">v<a><b>t</b><!--c--></a></r>", Xml(doc.Root()));
  EXPECT_FALSE(copy.SameElement(doc.Root()));

  // AddChild underneath lets an element into its own subtree; a copy of that ends.
  TEVLightXmlElement looped;
  looped.SetName("loop");
  TEVLightXmlElement inner;
  inner.SetName("inner");
  looped.AddChild(inner);
  inner.AddChild(looped);
  EXPECT_FALSE(TEVLightXmlNode::Share(looped).Copy());
  EXPECT_TRUE(TEVLightXmlNode::Share(looped).FindAllByAttribute("k", "v").empty());
  // Opens the ring again before the handles go out of scope: looped still holds inner, but inner
  // no longer holds looped.
  inner.RemoveChild(looped);
}

TEST(CompanionTree, FindsMovesAndClears) {
  TEVLightXmlDocument doc =
      Load("<r><a id=\"1\"/><b><c id=\"2\"/><d id=\"1\"/></b><e id=\"10\"/></r>");
  TEVLightXmlNode root = doc.Root();
  std::vector<std::string> names;
  for (const TEVLightXmlNode& node : root.FindAllByAttribute("id", "1"))
    names.push_back(node.Name());
  // Values match whole, so the id 10 on e is not found for 1, and the results come in document
  // order.
  EXPECT_EQ((std::vector<std::string>{"a", "d"}), names);
  EXPECT_EQ("c", root.FindByAttribute("id", "2").Name());
  EXPECT_FALSE(root.FindByAttribute("id", "3"));
  EXPECT_EQ("e", root.ChildAt(2).Name());
  EXPECT_FALSE(root.ChildAt(3));

  TEVLightXmlNode b = root.Child("b");
  TEVLightXmlNode e = root.Child("e");
  EXPECT_TRUE(b.MoveChild(b.Child("c"), e));
  EXPECT_FALSE(b.MoveChild(root.Child("a"), e));  // not b's
  TEVLightXmlNode d = b.Child("d");
  EXPECT_FALSE(b.MoveChild(b, d));  // no child of b's own
  EXPECT_EQ("<r><a id=\"1\"/><b><d id=\"1\"/></b><e id=\"10\"><c id=\"2\"/></e></r>", Xml(root));
  root.RemoveChildren();
  EXPECT_EQ("<r/>", Xml(root));
}

TEST(CompanionPlace, KnowsItsWayParentSiblingsAndPath) {
  TEVLightXmlDocument doc =
      Load("<catalog><book/><book/><!--c--><book><title>t</title>x<y/>z</book><note/></catalog>");
  // ChildAt counts elements from 0 and passes over the comment, while the path counts books from
  // 1, so index 2 is book[3].
  TEVLightXmlPlace third = TEVLightXmlPlace(doc).ChildAt(2);
  ASSERT_TRUE(third);
  EXPECT_EQ("/catalog/book[3]", third.Path().value_or("stale"));
  TEVLightXmlPlace title = third.Child("title");
  EXPECT_EQ("/catalog/book[3]/title", title.Path().value_or("stale"));
  EXPECT_EQ("catalog", title.Parent().Parent()->Name());
  EXPECT_FALSE(title.Parent().Parent().Parent());
  EXPECT_EQ("note", third.NextSibling()->Name());
  EXPECT_EQ("/catalog/book[2]", third.PreviousSibling().Path().value_or("stale"));
  EXPECT_FALSE(third.PreviousSibling().PreviousSibling().PreviousSibling());
  EXPECT_FALSE(third.NextSibling().NextSibling());
  EXPECT_FALSE(TEVLightXmlPlace(doc).NextSibling());  // the start of a way has no siblings

  // The second text run of the third book is its second text node after its value.
  TEVLightXmlPlace book = third;
  std::vector<std::string> paths;
  // GetChild moves position on to the next child, so the current one is saved in here first; Down
  // needs it to step to that child.
  for (void* position = book->Element().GetChildren(); position != nullptr;) {
    void* here = position;
    book->Element().GetChild(position);
    paths.push_back(book.Down(here).Path().value_or("stale"));
  }
  EXPECT_EQ((std::vector<std::string>{"/catalog/book[3]/title", "/catalog/book[3]/text()[1]",
                                      "/catalog/book[3]/y", "/catalog/book[3]/text()[2]"}),
            paths);

  // A removal on the way makes it stale: never followed again.
  doc.Root().RemoveChild(third.Node());
  EXPECT_FALSE(third.IsCurrent());
  // The title was not removed itself, but its way leads through the removed book.
  EXPECT_FALSE(title.IsCurrent());
  EXPECT_EQ(std::nullopt, title.Path());
  EXPECT_FALSE(third.Parent());
  EXPECT_FALSE(third.NextSibling());
  EXPECT_FALSE(third.PreviousSibling());
  EXPECT_TRUE(title.Parent());  // the step from the book to its title still holds
  EXPECT_EQ("title", title->Name());
}

TEST(CompanionPlace, ResolvesNamespacesInScope) {
  TEVLightXmlDocument doc = Load(
      "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:a p:k=\"1\" k=\"2\"><b xmlns=\"\"><p:c "
      "xmlns:p=\"urn:q\"/></b></p:a>"
      "</r>");
  TEVLightXmlPlace r(doc);
  TEVLightXmlPlace a = r.Child("p:a");
  TEVLightXmlPlace b = a.Child("b");
  TEVLightXmlPlace c = b.Child("p:c");
  EXPECT_EQ("urn:d", r.NamespaceUri());
  EXPECT_EQ("urn:p", a.NamespaceUri());
  // The empty xmlns on b takes away the default namespace, which would otherwise be urn:d from the
  // root.
  EXPECT_EQ("", b.NamespaceUri());
  EXPECT_EQ("urn:q", c.NamespaceUri());
  EXPECT_EQ("c", c->LocalName());
  EXPECT_EQ("urn:p", a.AttributeNamespaceUri("p:k"));
  EXPECT_EQ("", a.AttributeNamespaceUri("k"));  // no default namespace for attributes
  // An undeclared prefix gives the same empty string as no prefix, whereas LookupNamespace reports
  // it as no value at all.
  EXPECT_EQ("", a.AttributeNamespaceUri("z:k"));
  EXPECT_EQ(std::nullopt, b.LookupNamespace("z"));
  EXPECT_EQ("http://www.w3.org/XML/1998/namespace", b.LookupNamespace("xml").value_or(""));
  // The match is on URI and local name, not on the prefix. The p declared on the element itself
  // hides the root's p, so urn:q finds it and urn:p does not.
  EXPECT_EQ("/r/p:a/b/p:c", r.FindByName("urn:q", "c").Path().value_or("none"));
  EXPECT_FALSE(r.FindByName("urn:p", "c"));
}

TEST(CompanionTree, DeepTreesNeedNoRecursion) {
  const int kDepth = 200000;
  TEVLightXmlElement root;
  root.SetName("d");
  TEVLightXmlElement at = root;
  for (int i = 0; i < kDepth; ++i) {
    TEVLightXmlElement child;
    child.SetName("d");
    at.AddChild(child);
    // Moves the handle down to the new child without changing the element it stood for, so root
    // keeps the whole chain of 200001 elements.
    at = child;
  }
  // The last element alone has an id, so finding it means passing through every level below root.
  at.SetAttributeValue("id", "bottom");
  TEVLightXmlNode node = TEVLightXmlNode::Share(root);
  EXPECT_EQ("bottom", node.FindByAttribute("id", "bottom").Attribute("id").value_or(""));
  TEVLightXmlNode copy = node.Copy();
  EXPECT_EQ("bottom", copy.FindByAttribute("id", "bottom").Attribute("id").value_or(""));
  EXPECT_TRUE(TEVLightXmlPlace(node).FindByName("", "nothing").Node().IsEmpty());
}

}  // namespace
