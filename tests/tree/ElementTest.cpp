/*
 * Exercises the element handle through its public calls and, through Record and Count, the
 * reference-counted record that copies, assignments and child lists share. A handle without data
 * has a null record; a mutator gives it one, and dropping the last reference frees it. Small
 * helpers build named elements and flatten child and attribute lists into vectors of names, so
 * that a test checks content and order in one comparison. Several tests run a table of lambdas or
 * cases, with fresh elements for each row so that counts start from known values. Results are
 * often compared by address, because the calls promise a particular object and not merely an equal
 * one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TEVLightXmlElement.h"
#include "support/ForeignElement.h"
#include "tree/TEVLightXmlModuleConstants.h"
#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

namespace {

// Equal pointers from two handles mean that they share one record, which an equal name would not
// prove. Null means that the handle has no data, and this is also what NullElement has to give.
TEVLightXmlElementData* Record(const TEVLightXmlElementItf& element) {
  return TEVLightXmlRecords::OfCarrier(element);
}

// 0 for an element without data.
int Count(const TEVLightXmlElementItf& element) {
  TEVLightXmlElementData* record = Record(element);
  return record != nullptr ? TEVLightXmlRecords::References(*record) : 0;
}

// The local handle is gone once the caller has the result, so the returned handle holds the sole
// reference. Passing Named("a") straight to AddChild therefore leaves the list entry as the
// record's one owner after the statement.
TEVLightXmlElement Named(const char* name) {
  TEVLightXmlElement element;
  element.SetName(name);
  return element;
}

// Child names in list order; "-" for an entry whose handle has no data.
std::vector<std::string> ChildNames(const TEVLightXmlElementItf& element) {
  std::vector<std::string> names;
  // The loop has no step of its own: GetChild takes the position by reference, returns the entry
  // there and moves the position on, to null after the last entry.
  for (void* position = element.GetChildren(); position != nullptr;) {
    const TEVLightXmlElementItf& child = element.GetChild(position);
    names.push_back(Record(child) != nullptr ? child.GetName().ToUtf8() : "-");
  }
  return names;
}

std::vector<std::string> AttributeNames(const TEVLightXmlElementItf& element) {
  std::vector<std::string> names;
  // GetAttributeName moves the position just as GetChild does, so calling it twice in one pass
  // would skip a name.
  for (void* position = element.GetAttributes(); position != nullptr;) {
    names.push_back(element.GetAttributeName(position).ToUtf8());
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(Element, NewElementIsEmptyAndStaysWithoutData) {
  TEVLightXmlElement element;
  TEVLightXmlElement other;
  // The address is compared, not the text: without data the getters must return a reference to the
  // shared constant itself, and an equal string elsewhere would fail.
  EXPECT_EQ(&EmptyString, &element.GetName());
  EXPECT_EQ(&EmptyString, &element.GetValue());
  EXPECT_EQ(&EmptyString, &element.GetAttributeValue("a"));
  EXPECT_EQ(nullptr, element.GetChildren());
  EXPECT_EQ(nullptr, element.GetAttributes());
  // The position starts as a non-null pointer that is no list entry, so the test shows that the
  // call sets it to null and does not follow it. A null start would prove neither.
  void* position = &other;
  EXPECT_EQ(&NullElement, &element.GetChild(position));
  EXPECT_EQ(nullptr, position);
  position = &other;
  EXPECT_EQ(&EmptyString, &element.GetAttributeName(position));
  EXPECT_EQ(nullptr, position);
  // Removals and Reset have nothing to do here and must not create a record on the way, which the
  // null record at the end confirms.
  element.RemoveChild(other);
  element.RemoveAttribute("a");
  element.Reset();
  EXPECT_EQ(nullptr, Record(element));
}

TEST(Element, MutatorsCreateARecordOnFirstUse) {
  using Mutator = int (*)(TEVLightXmlElement&);
  // The AddChild row passes a child without data, so the parent needs a record to hold its list
  // even when the entry itself has none.
  const Mutator kMutators[] = {
      [](TEVLightXmlElement& e) { return e.SetName("n"); },
      [](TEVLightXmlElement& e) { return e.SetValue("v"); },
      [](TEVLightXmlElement& e) { return e.SetAttributeValue("a", "v"); },
      [](TEVLightXmlElement& e) { return e.AddChild(TEVLightXmlElement()); },
  };
  for (size_t i = 0; i < sizeof(kMutators) / sizeof(kMutators[0]); ++i) {
    TEVLightXmlElement element;
    EXPECT_EQ(1, kMutators[i](element)) << i;
    EXPECT_EQ(1, Count(element)) << i;
  }
}

// The count covers list entries as well as named handles. child, copy, assigned and operated make
// 4, and adding child twice makes 6. Removing one entry, resetting copy and overwriting assigned
// bring it down to 3: child, operated and the entry still in the list.
TEST(Element, CountFollowsTheHandles) {
  TEVLightXmlElement child = Named("c");
  EXPECT_EQ(1, Count(child));
  {
    TEVLightXmlElement copy(child);
    EXPECT_EQ(Record(child), Record(copy));
    EXPECT_EQ(2, Count(child));
    TEVLightXmlElement assigned;
    EXPECT_EQ(&assigned, &assigned.Assign(child));
    TEVLightXmlElement operated;
    EXPECT_EQ(&operated, &(operated = child));
    EXPECT_EQ(4, Count(child));
    TEVLightXmlElement parent;
    EXPECT_EQ(1, parent.AddChild(child));
    EXPECT_EQ(1, parent.AddChild(child));
    EXPECT_EQ(6, Count(child));
    parent.RemoveChild(child);
    EXPECT_EQ(5, Count(child));
    copy.Reset();
    EXPECT_EQ(nullptr, Record(copy));
    EXPECT_EQ(4, Count(child));
    assigned = TEVLightXmlElement();
    EXPECT_EQ(3, Count(child));
  }
  // The parent's record went with its last entry, and the other handles with the scope.
  EXPECT_EQ(1, Count(child));
}

TEST(Element, ResetOnOneOfTwoHandlesLeavesTheRecord) {
  TEVLightXmlElement element = Named("n");
  element.SetValue("v");
  TEVLightXmlElement other(element);
  // The pointer is saved before the other handle lets go, so the later comparison shows that the
  // same record stayed and was not replaced by a copy.
  TEVLightXmlElementData* record = Record(element);
  other.Reset();
  EXPECT_EQ(record, Record(element));
  EXPECT_EQ(1, Count(element));
  EXPECT_EQ("v", element.GetValue().ToUtf8());
}

TEST(Element, AssigningARecordToItselfKeepsIt) {
  using Assignment = void (*)(TEVLightXmlElement & target, TEVLightXmlElement & alias);
  const Assignment kAssignments[] = {
      [](TEVLightXmlElement& t, TEVLightXmlElement&) { t.Assign(t); },
      [](TEVLightXmlElement& t, TEVLightXmlElement& a) { t.Assign(a); },
      [](TEVLightXmlElement& t, TEVLightXmlElement& a) { t = a; },
      [](TEVLightXmlElement& t, TEVLightXmlElement&) {
        // A source of type const TEVLightXmlElement& makes this the class's own copy assignment
        // with source and target being one object.
        const TEVLightXmlElement& self = t;
        t = self;
      },
      [](TEVLightXmlElement& t, TEVLightXmlElement&) {
        // With the interface type on both sides, the interface's assignment operator runs, still
        // with one object as source and target.
        TEVLightXmlElementItf& self = t;
        self = t;
      },
  };
  for (size_t i = 0; i < sizeof(kAssignments) / sizeof(kAssignments[0]); ++i) {
    TEVLightXmlElement element = Named("n");
    TEVLightXmlElementData* record = Record(element);
    {
      TEVLightXmlElement alias(element);
      // Reset leaves alias as the sole owner and Assign joins it again, so the count goes 2, 1, 2
      // and the row under test starts from exactly two references.
      element.Reset();
      element.Assign(alias);
      // Here the target and the alias hold the only two references.
      kAssignments[i](element, alias);
      EXPECT_EQ(record, Record(element)) << i;
      EXPECT_EQ(2, Count(element)) << i;
    }
    // A reference lost in the assignment would have freed the record when alias went away, and one
    // too many would leave the count at 2 here.
    EXPECT_EQ(1, Count(element)) << i;
    EXPECT_EQ("n", element.GetName().ToUtf8()) << i;
  }
}

// The source is a handle stored inside the record that the assignment releases. The child's record
// has to be taken first (its count goes from 1 to 2) and the parent's released afterwards, which
// destroys the list entry and brings the count back to 1. In the opposite order the source would
// be destroyed before it was read.
TEST(Element, AssigningAChildToItsOnlyParentHandleKeepsTheChild) {
  using Descend = void (*)(TEVLightXmlElement & parent, TEVLightXmlElementItf & child);
  const Descend kDescents[] = {
      [](TEVLightXmlElement& p, TEVLightXmlElementItf& c) { p.Assign(c); },
      [](TEVLightXmlElement& p, TEVLightXmlElementItf& c) { p = c; },
      [](TEVLightXmlElement& p, TEVLightXmlElementItf& c) {
        // The cast selects the assignment that takes a TEVLightXmlElement, and it relies on the
        // list's entries being of that class.
        p = static_cast<TEVLightXmlElement&>(c);
      },
  };
  for (size_t i = 0; i < sizeof(kDescents) / sizeof(kDescents[0]); ++i) {
    TEVLightXmlElement element = Named("parent");
    {
      TEVLightXmlElement child = Named("child");
      child.AddChild(Named("grandchild"));
      element.AddChild(child);
    }
    // The child's list handle goes with the parent's record, which only element holds.
    void* position = element.GetChildren();
    kDescents[i](element, element.GetChild(position));
    EXPECT_EQ("child", element.GetName().ToUtf8()) << i;
    EXPECT_EQ(1, Count(element)) << i;
    EXPECT_EQ(Names({"grandchild"}), ChildNames(element)) << i;
  }
}

TEST(Element, AssignFromNullElementChangesNothing) {
  TEVLightXmlElement element = Named("n");
  TEVLightXmlElementData* record = Record(element);
  // A refused assignment is reported through the returned reference, NullElement instead of the
  // target, while the target keeps its record and count.
  EXPECT_EQ(&NullElement, &element.Assign(NullElement));
  TEVLightXmlElementItf& itf = element;
  EXPECT_EQ(&NullElement, &(itf = NullElement));
  EXPECT_EQ(record, Record(element));
  EXPECT_EQ(1, Count(element));
}

TEST(Element, OperatorFromNullElementReleasesTheRecord) {
  TEVLightXmlElement element = Named("n");
  TEVLightXmlElement other(element);
  // With a TEVLightXmlElement on the left, the same source has another effect than through Assign
  // or an interface reference: the operator returns the target and lets its record go. Code that
  // changes one of these paths must keep this difference.
  EXPECT_EQ(&element, &(element = NullElement));
  EXPECT_EQ(nullptr, Record(element));
  EXPECT_EQ(1, Count(other));
}

TEST(Element, AssigningFromAnElementWithoutDataLeavesNone) {
  TEVLightXmlElement element = Named("n");
  TEVLightXmlElement other(element);
  TEVLightXmlElement empty;
  // A source without data is valid, unlike NullElement: the call returns the target, which gives
  // up its reference, and other is left with a count of 1.
  EXPECT_EQ(&element, &element.Assign(empty));
  EXPECT_EQ(nullptr, Record(element));
  EXPECT_EQ(1, Count(other));
}

TEST(Element, NullElementNeverGetsARecord) {
  TEVLightXmlElement source = Named("s");
  TEVLightXmlElement child = Named("c");
  using Attempt = void (*)(TEVLightXmlElementItf & null, const TEVLightXmlElement& source);
  // NullElement is one shared object that iterations hand out as a modifiable reference, so a
  // record stuck to it would show up wherever an iteration ends. Hence assignments return
  // NullElement unchanged, and the mutators that report a result return 0.
  const Attempt kAttempts[] = {
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement& s) {
        EXPECT_EQ(&NullElement, &n.Assign(s));
      },
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement& s) {
        EXPECT_EQ(&NullElement, &(n = s));
      },
      [](TEVLightXmlElementItf&, const TEVLightXmlElement& s) {
        EXPECT_EQ(&NullElement, &(NullElement = s));
      },
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement& s) { EXPECT_EQ(0, n.AddChild(s)); },
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement&) { EXPECT_EQ(0, n.SetName("x")); },
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement&) { EXPECT_EQ(0, n.SetValue("x")); },
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement&) {
        EXPECT_EQ(0, n.SetAttributeValue("a", "x"));
      },
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement& s) { n.RemoveChild(s); },
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement&) { n.RemoveAttribute("a"); },
      [](TEVLightXmlElementItf& n, const TEVLightXmlElement&) { n.Reset(); },
  };
  for (size_t i = 0; i < sizeof(kAttempts) / sizeof(kAttempts[0]); ++i) {
    // The reference that ends an iteration is NullElement itself.
    TEVLightXmlElement parent;
    parent.AddChild(child);
    void* position = parent.GetChildren();
    // The first call returns "c" and sets the position to null; the second, given that null,
    // returns NullElement.
    parent.GetChild(position);
    TEVLightXmlElementItf& end = parent.GetChild(position);
    ASSERT_EQ(&NullElement, &end);
    kAttempts[i](end, source);
    EXPECT_EQ(nullptr, Record(NullElement)) << i;
    // A count still at 1 shows that a refused call did not take a reference to source and keep it.
    EXPECT_EQ(1, Count(source)) << i;
    EXPECT_EQ(Names({"c"}), ChildNames(parent)) << i;
  }
}

TEST(Element, NullElementAsArgumentIsRefused) {
  TEVLightXmlElement element;
  EXPECT_EQ(0, element.AddChild(NullElement));
  EXPECT_EQ(nullptr, Record(element));
  // This entry has a null record, just as NullElement does. If RemoveChild compared records
  // without refusing NullElement first, the entry would match and disappear.
  element.AddChild(TEVLightXmlElement());
  element.RemoveChild(NullElement);
  EXPECT_EQ(Names({"-"}), ChildNames(element));
}

TEST(Element, ArgumentsOfAnotherImplementationAreRefusedLikeNullElement) {
  using Attempt = void (*)(TEVLightXmlElement & target, const TEVLightXmlElementItf& foreign);
  const Attempt kAttempts[] = {
      [](TEVLightXmlElement& t, const TEVLightXmlElementItf& f) {
        EXPECT_EQ(&NullElement, &t.Assign(f));
      },
      [](TEVLightXmlElement& t, const TEVLightXmlElementItf& f) {
        TEVLightXmlElementItf& itf = t;
        EXPECT_EQ(&NullElement, &(itf = f));
      },
      [](TEVLightXmlElement& t, const TEVLightXmlElementItf& f) { EXPECT_EQ(0, t.AddChild(f)); },
      [](TEVLightXmlElement& t, const TEVLightXmlElementItf& f) { t.RemoveChild(f); },
  };
  for (size_t i = 0; i < sizeof(kAttempts) / sizeof(kAttempts[0]); ++i) {
    ForeignElement foreign;
    TEVLightXmlElement target = Named("t");
    target.AddChild(Named("c"));
    // The entry without data is there for the RemoveChild row: a foreign element treated as one
    // with a null record would remove it, and the list would no longer read "c", "-".
    target.AddChild(TEVLightXmlElement());
    TEVLightXmlElementData* record = Record(target);
    kAttempts[i](target, foreign);
    EXPECT_EQ(record, Record(target)) << i;
    EXPECT_EQ(1, Count(target)) << i;
    EXPECT_EQ(Names({"c", "-"}), ChildNames(target)) << i;
    EXPECT_EQ(0, foreign.assigns + foreign.children + foreign.resets) << i;

    // Nothing is created for an element without data either.
    TEVLightXmlElement empty;
    // The same row runs again on a target without data, so the refusal has to come before a record
    // is created for the target.
    kAttempts[i](empty, foreign);
    EXPECT_EQ(nullptr, Record(empty)) << i;
  }
}

TEST(Element, ArgumentsOfDerivedClassesShareTheirRecord) {
  DerivedElement derived;
  derived.SetName("d");
  TEVLightXmlElement target = Named("t");
  EXPECT_EQ(1, target.AddChild(derived));
  EXPECT_EQ(2, Count(derived));
  EXPECT_EQ(Names({"d"}), ChildNames(target));
  target.RemoveChild(derived);
  EXPECT_EQ(Names({}), ChildNames(target));
  EXPECT_EQ(&target, &target.Assign(derived));
  EXPECT_EQ(Record(derived), Record(target));
  DerivedElement other;
  TEVLightXmlElementItf& itf = other;
  // The assignment goes through the interface but returns the derived object itself. The record
  // now has three holders: derived, target and other.
  EXPECT_EQ(&other, &(itf = target));
  EXPECT_EQ(3, Count(derived));
}

TEST(Element, AddChildRefusesTheElementItself) {
  TEVLightXmlElement empty;
  // Both records are null here, so comparing records alone cannot settle the case: another element
  // without data is a valid child, and the refusal depends on its being the same object.
  EXPECT_EQ(0, empty.AddChild(empty));
  EXPECT_EQ(nullptr, Record(empty));

  TEVLightXmlElement element = Named("n");
  TEVLightXmlElement alias(element);
  EXPECT_EQ(0, element.AddChild(element));
  // alias is a different object with the same record. Adding it would make the record hold a
  // reference to itself, and such a cycle would keep the count from reaching zero.
  EXPECT_EQ(0, element.AddChild(alias));
  EXPECT_EQ(0, alias.AddChild(element));
  EXPECT_EQ(2, Count(element));
  EXPECT_EQ(nullptr, element.GetChildren());
}

TEST(Element, ChildWithoutDataGivesAnEntryWithoutData) {
  TEVLightXmlElement parent;
  TEVLightXmlElement empty;
  EXPECT_EQ(1, parent.AddChild(empty));
  EXPECT_EQ(1, Count(parent));
  // The list gets a handle of its own, so empty stays without data. Giving empty a name later
  // creates a record that the entry does not share.
  EXPECT_EQ(nullptr, Record(empty));
  parent.AddChild(Named("a"));
  parent.AddChild(TEVLightXmlElement());
  EXPECT_EQ(Names({"-", "a", "-"}), ChildNames(parent));
  // Any element without data matches the first entry without data.
  parent.RemoveChild(TEVLightXmlElement());
  EXPECT_EQ(Names({"a", "-"}), ChildNames(parent));
}

TEST(Element, RemoveChildTakesTheFirstEntryOfTheRecord) {
  TEVLightXmlElement parent;
  TEVLightXmlElement a = Named("a");
  parent.AddChild(a);
  parent.AddChild(Named("x"));
  parent.AddChild(a);
  EXPECT_EQ(3, Count(a));
  void* position = parent.GetChildren();
  parent.GetChild(position);
  parent.GetChild(position);
  // After two steps the position stands on the third entry; it is kept to be compared once the
  // first entry has gone.
  void* third = position;
  // The list's handle of the second entry of a's record stands for the record.
  TEVLightXmlElementItf& secondA = parent.GetChild(position);
  // The argument is the third entry's own handle, but the search goes by record from the front and
  // takes the first entry. The referenced handle thus stays in the list, and the count drops from
  // 3 to 2.
  parent.RemoveChild(secondA);
  EXPECT_EQ(Names({"x", "a"}), ChildNames(parent));
  EXPECT_EQ(2, Count(a));
  position = parent.GetChildren();
  parent.GetChild(position);
  // One step from the new start reaches the same position value as before, so removing an entry
  // leaves the positions of the others valid.
  EXPECT_EQ(third, position);

  parent.RemoveChild(Named("a"));  // same name, other record
  EXPECT_EQ(Names({"x", "a"}), ChildNames(parent));
}

TEST(Element, AppendsAfterRemovals) {
  struct Case {
    Names children;
    Names removed;
    Names expected;
  };
  // The rows cover the places where list ends can go wrong. After "c" and then "b" are removed,
  // "a" is the last entry and "n" must follow it; after all three are removed, "n" has to start
  // the list anew.
  const Case kCases[] = {
      {{"a"}, {"a"}, {"n"}},
      {{"a", "b", "c"}, {"c"}, {"a", "b", "n"}},
      {{"a", "b", "c"}, {"a"}, {"b", "c", "n"}},
      {{"a", "b", "c"}, {"b"}, {"a", "c", "n"}},
      {{"a", "b", "c"}, {"c", "b"}, {"a", "n"}},
      {{"a", "b", "c"}, {"c", "a", "b"}, {"n"}},
      {{"a", "b"}, {"z"}, {"a", "b", "n"}},
  };
  for (const Case& c : kCases) {
    TEVLightXmlElement parent;
    // The vector may move its handles to new storage as it grows. Removal still finds the entries,
    // because it matches records and not handle addresses.
    std::vector<TEVLightXmlElement> children;
    for (const std::string& name : c.children) {
      children.push_back(Named(name.c_str()));
      parent.AddChild(children.back());
    }
    // This element is not added to the parent. The row that removes "z" falls back to it, to show
    // that removing a stranger leaves both the list and the append point alone.
    TEVLightXmlElement stranger = Named("z");
    for (const std::string& name : c.removed) {
      bool found = false;
      for (const TEVLightXmlElement& child : children) {
        if (child.GetName().ToUtf8() == name) {
          parent.RemoveChild(child);
          found = true;
        }
      }
      if (!found)
        parent.RemoveChild(stranger);
    }
    EXPECT_EQ(1, parent.AddChild(Named("n")));
    EXPECT_EQ(c.expected, ChildNames(parent)) << c.expected.size();
  }
}

TEST(Element, PositionsBelongToTheRecord) {
  TEVLightXmlElement parent;
  parent.AddChild(Named("a"));
  parent.AddChild(Named("b"));
  TEVLightXmlElement alias(parent);
  TEVLightXmlElement other;
  other.AddChild(Named("x"));

  void* position = parent.GetChildren();
  EXPECT_EQ("a", alias.GetChild(position).GetName().ToUtf8());
  EXPECT_EQ("b", alias.GetChild(position).GetName().ToUtf8());
  EXPECT_EQ(nullptr, position);

  // A position from another record's list must be recognised as foreign: the call gives
  // NullElement and clears the position instead of walking into the other list.
  position = other.GetChildren();
  EXPECT_EQ(&NullElement, &parent.GetChild(position));
  EXPECT_EQ(nullptr, position);

  position = nullptr;
  EXPECT_EQ(&NullElement, &parent.GetChild(position));
}

TEST(Element, GetChildHandsOutTheListsOwnHandle) {
  TEVLightXmlElement parent;
  TEVLightXmlElement a = Named("a");
  TEVLightXmlElement b = Named("b");
  parent.AddChild(a);

  // Changes through the added handle show in the list: both share the record.
  a.SetValue("v");
  a.AddChild(Named("g"));
  void* position = parent.GetChildren();
  TEVLightXmlElementItf& entry = parent.GetChild(position);
  EXPECT_EQ(Record(a), Record(entry));
  EXPECT_EQ("v", entry.GetValue().ToUtf8());
  EXPECT_EQ(Names({"g"}), ChildNames(entry));

  // Assigning to the entry redirects the list's own handle, so the parent now shows "b". The count
  // of a falls from 2 to 1 and that of b rises from 1 to 2.
  entry.Assign(b);
  EXPECT_EQ(Names({"b"}), ChildNames(parent));
  EXPECT_EQ(1, Count(a));
  EXPECT_EQ(2, Count(b));
  // Reset empties the handle but does not unlink the entry, so the list keeps its length and shows
  // "-".
  entry.Reset();
  EXPECT_EQ(Names({"-"}), ChildNames(parent));
  EXPECT_EQ(1, Count(b));
}

TEST(Element, SetAttributeValueReplacesInPlace) {
  TEVLightXmlElement element;
  EXPECT_EQ(1, element.SetAttributeValue("a", "1"));
  EXPECT_EQ(1, element.SetAttributeValue("b", "2"));
  EXPECT_EQ(1, element.SetAttributeValue("c", "3"));
  // The reference is taken before the value changes. It must later have the same address and show
  // the new text, so replacing a value may not move the string that callers refer to.
  const TEVUnicodeString& b = element.GetAttributeValue("b");
  EXPECT_EQ(1, element.SetAttributeValue("b", "two, and long enough for the heap"));
  EXPECT_EQ(1, element.SetAttributeValue("a", ""));
  EXPECT_EQ(1, element.SetAttributeValue("d", "4"));
  EXPECT_EQ(Names({"a", "b", "c", "d"}), AttributeNames(element));
  EXPECT_EQ(&b, &element.GetAttributeValue("b"));
  EXPECT_EQ("two, and long enough for the heap", b.ToUtf8());
  EXPECT_EQ("", element.GetAttributeValue("a").ToUtf8());
}

TEST(Element, RemoveAttributeUnlinksOneEntry) {
  struct Case {
    const char* removed;
    Names expected;
  };
  const Case kCases[] = {
      {"a", {"b", "c"}}, {"b", {"a", "c"}}, {"c", {"a", "b"}}, {"z", {"a", "b", "c"}}};
  for (const Case& c : kCases) {
    TEVLightXmlElement element;
    for (const char* name : {"a", "b", "c"}) element.SetAttributeValue(name, name);
    element.RemoveAttribute(c.removed);
    EXPECT_EQ(c.expected, AttributeNames(element)) << c.removed;
    EXPECT_EQ(&EmptyString, &element.GetAttributeValue(c.removed));
    // Appending after the removal checks the end of the list too: once "c" has gone, "n" has to be
    // linked behind "b".
    element.SetAttributeValue("n", "v");
    EXPECT_EQ("n", AttributeNames(element).back());
  }
}

TEST(Element, GetAttributeValueReturnsTheVeryDefault) {
  // The default is returned by reference, so it must outlive the use of the result. A named string
  // does; a temporary would be gone at the end of the statement.
  const TEVUnicodeString fallback("fallback");
  TEVLightXmlElement empty;
  EXPECT_EQ(&fallback, &empty.GetAttributeValue("a", fallback));
  TEVLightXmlElement named = Named("n");
  EXPECT_EQ(&fallback, &named.GetAttributeValue("a", fallback));
  named.SetAttributeValue("a", "1");
  EXPECT_EQ(&fallback, &named.GetAttributeValue("b", fallback));
  EXPECT_EQ(&EmptyString, &named.GetAttributeValue("b"));
  EXPECT_EQ("1", named.GetAttributeValue("a", fallback).ToUtf8());
}

TEST(Element, StaleAttributePositionsEndTheIteration) {
  TEVLightXmlElement element;
  element.SetAttributeValue("a", "1");
  element.SetAttributeValue("b", "2");
  TEVLightXmlElement other;
  other.SetAttributeValue("x", "1");

  void* position = element.GetAttributes();
  EXPECT_EQ("a", element.GetAttributeName(position).ToUtf8());
  // The position already stands on "b", and removing that entry cannot update the caller's
  // variable. The next step has to notice that the position is no longer in the list, return
  // EmptyString and clear it.
  element.RemoveAttribute("b");
  EXPECT_NE(nullptr, position);
  EXPECT_EQ(&EmptyString, &element.GetAttributeName(position));
  EXPECT_EQ(nullptr, position);

  position = other.GetAttributes();
  EXPECT_EQ(&EmptyString, &element.GetAttributeName(position));
  EXPECT_EQ(nullptr, position);

  TEVLightXmlElement alias(other);
  position = other.GetAttributes();
  EXPECT_EQ("x", alias.GetAttributeName(position).ToUtf8());
}

// Scripts of attribute operations on an element with the attributes a to f, separated by
// spaces: "gK" sets position K to GetAttributes(); "nK" steps position K with GetAttributeName
// and writes the name, or "-" when it gives EmptyString (and a null position); "rX" removes
// attribute X; "sX" sets attribute X; "kK=J" copies position J into position K.
std::string RunAttributeScript(const std::string& script) {
  TEVLightXmlElement element;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) element.SetAttributeValue(name, "v");
  TEVLightXmlElement alias(element);
  void* positions[3] = {};
  std::vector<std::string> out;
  std::istringstream ops(script);
  for (std::string op; ops >> op;) {
    // For "r" and "s" the second character is an attribute letter, not a digit: 'c' - '0' is 51,
    // far outside the three slots. Slot 0 is bound instead and left untouched by those operations.
    void*& position = positions[op[0] == 'r' || op[0] == 's' ? 0 : op[1] - '0'];
    switch (op[0]) {
      case 'g':
        position = element.GetAttributes();
        break;
      case 'n': {
        // Both handles share the record, and so its positions.
        const TEVUnicodeString& name =
            (out.size() % 2 == 0 ? element : alias).GetAttributeName(position);
        // The address tells the end of the iteration from a real name, and the end must also have
        // cleared the position.
        if (&name == &EmptyString) {
          EXPECT_EQ(nullptr, position) << script;
          out.push_back("-");
        } else {
          out.push_back(name.ToUtf8());
        }
        break;
      }
      case 'r':
        element.RemoveAttribute(op.substr(1).c_str());
        break;
      case 's':
        element.SetAttributeValue(op.substr(1).c_str(), "w");
        break;
      case 'k':
        // In "k1=0" the character at index 1 names the target slot and the one at index 3 the
        // source, so slots are limited to single digits.
        position = positions[op[3] - '0'];
        break;
    }
  }
  std::string joined;
  for (const std::string& name : out) {
    if (!joined.empty())
      joined.push_back(' ');
    joined.append(name);
  }
  return joined;
}

TEST(Element, AttributeStepsFollowOnlyEntriesOfTheListNow) {
  struct Case {
    const char* script;
    const char* expected;
  };
  // In "g0 n0 n0 n0 rc n0 n0" the position stands on d when c is removed, so the walk goes on with
  // d and e. In "g0 n0 rb n0" it stands on b itself, and the next step gives "-". In "g0 n0 k1=0
  // n0 n0 n1 n0" both slots stand on b: slot 0 yields b and c, slot 1 yields b, and slot 0 then
  // continues with d.
  const Case kCases[] = {
      {"g0 n0 n0 n0 n0 n0 n0 n0", "a b c d e f -"},
      // The entry handed out last is removed: the next one is still an entry of the list.
      {"g0 n0 n0 n0 rc n0 n0", "a b c d e"},
      {"g0 n0 n0 rb n0 n0", "a b c d"},
      // The entry at the position is removed: the iteration ends.
      {"g0 n0 rb n0", "a -"},
      {"g0 ra n0", "-"},
      {"g0 n0 n0 n0 n0 n0 rf n0", "a b c d e -"},
      // Two positions in turn, and positions moved backwards and forwards.
      {"g0 g1 n0 n1 n0 n1 n0", "a a b b c"},
      {"g0 n0 n0 n0 k1=0 g0 n0 n1 n1 n0", "a b c a d e b"},
      {"g0 n0 k1=0 n0 n0 n1 n0", "a b c b d"},
      // Attributes set between steps: in place, or appended after the last.
      {"g0 n0 n0 n0 n0 n0 sg n0 n0 n0", "a b c d e f g -"},
      {"g0 n0 n0 sa sd n0 n0", "a b c d"},
      // A removal elsewhere in the list between in-order steps.
      {"g0 n0 n0 re n0 n0 n0 n0", "a b c d f -"},
      {"g0 n0 n0 n0 ra n0 n0", "a b c d e"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.expected, RunAttributeScript(c.script)) << c.script;
}

TEST(Element, SetValueAndSetNameReplace) {
  TEVLightXmlElement element;
  EXPECT_EQ(1, element.SetValue("first"));
  EXPECT_EQ(1, element.SetValue(""));
  EXPECT_EQ(1, element.SetName("a name longer than seven units"));
  EXPECT_EQ("", element.GetValue().ToUtf8());
  EXPECT_EQ("a name longer than seven units", element.GetName().ToUtf8());
}

TEST(Element, SharedSubtreesOutliveTheirRoot) {
  TEVLightXmlElement kept = Named("kept");
  TEVLightXmlElementData* keptRecord = Record(kept);
  {
    TEVLightXmlElement root = Named("root");
    TEVLightXmlElement other = Named("other");
    root.AddChild(kept);
    root.AddChild(other);
    other.AddChild(kept);
    kept.AddChild(Named("leaf"));
    // The three holders are the local handle and the lists of root and other. When the scope ends,
    // root's record goes and takes other's with it, which drops both list references to kept.
    EXPECT_EQ(3, Count(kept));
  }
  EXPECT_EQ(keptRecord, Record(kept));
  EXPECT_EQ(1, Count(kept));
  EXPECT_EQ(Names({"leaf"}), ChildNames(kept));
  void* position = kept.GetChildren();
  EXPECT_EQ(1, Count(kept.GetChild(position)));
}

// A nested chain as deep as the one a huge document gives; every level has a second child and
// an attribute, so the release walks down past siblings and climbs back over them.
TEST(Element, DeepChainIsDestroyedWithoutRecursion) {
  // At a million levels, a release that called itself once per level would exhaust the stack.
  const int kDepth = 1000000;
  TEVLightXmlElement root = Named("r");
  TEVLightXmlElement middle;
  {
    // The scope ends this handle before the reset below; otherwise it would keep the deepest
    // element alive and the release would stop short of it.
    TEVLightXmlElement current(root);
    for (int depth = 1; depth <= kDepth; ++depth) {
      TEVLightXmlElement next = Named("e");
      // The chain element is added before the empty sibling, so the first child leads one level
      // down; the counting loop below depends on that.
      current.AddChild(next);
      current.AddChild(TEVLightXmlElement());
      current.SetAttributeValue("d", "v");
      if (depth == kDepth / 2)
        middle = next;
      // Moving on drops this handle's reference to the level above, which its parent's list still
      // holds.
      current = next;
    }
  }
  root.Reset();
  // The release from the root must stop at middle, which loses its list reference but is still
  // held here, along with the half of the chain below it.
  EXPECT_EQ(1, Count(middle));
  int depth = 0;
  // The deepest element has no children, so GetChild gets a null position and returns NullElement,
  // whose null record ends the loop. Levels 500000 to 1000000 inclusive make 500001, hence the
  // extra 1 in the expected depth.
  for (const TEVLightXmlElementItf* level = &middle; Record(*level) != nullptr; ++depth) {
    void* position = level->GetChildren();
    level = &level->GetChild(position);
  }
  EXPECT_EQ(kDepth / 2 + 1, depth);
  middle.Reset();
}

TEST(ElementFactory, CreatesElementsWithoutData) {
  const TEVLightXmlElementFactory factory;
  TEVLightXmlElementFactory copy(factory);
  // The caller owns what CreateElement returns, and the pointer deletes it through the interface
  // type.
  std::unique_ptr<TEVLightXmlElementItf> first(factory.CreateElement());
  std::unique_ptr<TEVLightXmlElementItf> second(copy.CreateElement());
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(nullptr, Record(*first));
  // Deleted through the interface with a record and a child still held.
  EXPECT_EQ(1, first->SetName("a"));
  EXPECT_EQ(1, first->AddChild(*second));
  // The entry was added while second had no data, so the record created here belongs to second
  // alone and the list still shows "-".
  second->SetName("b");
  EXPECT_EQ(Names({"-"}), ChildNames(*first));
}

TEST(ModuleConstants, HoldTheirTexts) {
  struct Case {
    const TEVUnicodeString* string;
    std::u16string expected;
  };
  const Case kCases[] = {
      {&EmptyString, u""},
      {&TEVLightXmlEntityLt, u"&lt;"},
      {&TEVLightXmlEntityGt, u"&gt;"},
      {&TEVLightXmlEntityAmp, u"&amp;"},
      {&TEVLightXmlEntityQuot, u"&quot;"},
      {&TEVLightXmlUnitLt, u"<"},
      {&TEVLightXmlUnitGt, u">"},
      {&TEVLightXmlUnitAmp, u"&"},
      {&TEVLightXmlUnitQuot, u"\""},
  };
  for (const Case& c : kCases) {
    // The string is built from pointer and length, so a wrong stored length fails even where the
    // units up to a terminator would match.
    EXPECT_EQ(c.expected, std::u16string(c.string->ConvertToUCChar(),
                                         static_cast<size_t>(c.string->GetLengthInChar())));
  }
  EXPECT_EQ(nullptr, Record(NullElement));
}

}  // namespace
