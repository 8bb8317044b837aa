/*
 * Turns the events of a parse (odd byte sequences, text runs, markup, tags, end of input) into
 * findings that say where this parser reads a document otherwise than XML does. Tag pointers start
 * just after '<', so offset - 1 is the '<' itself. Some state links the events: Attribute collects
 * spans that the StartTag of the same tag checks and clears, StartTag and EndTag keep a stack of
 * where open elements began, and entity names found in the DOCTYPE shape the wording for later
 * references. Finish has to run after the last text run, because it fills in a message that
 * TextRun leaves empty.
 */
#include "check/TEVLightXmlCheckDepartures.h"

#include <string.h>

#include "check/TEVLightXmlCheckQuote.h"
#include "parser/TEVLightXmlDecode.h"
#include "parser/TEVLightXmlParse.h"
#include "parser/TEVLightXmlUnitScan.h"
#include "platform/TEVLightXmlSimd.h"

using namespace TEVLightXmlInternal;

namespace {

// XML's white space; other units below U+0020 are not XML at all, which the XML reader says.
inline bool IsXmlSpace(UCChar unit) {
  return unit == 0x20 || unit == 0x09 || unit == 0x0A || unit == 0x0D;
}

// The first unit that is not white space (a byte-order mark counts as white space), or length.
int FirstNonSpace(const UCChar* units, int length) {
  int i = 0;
  while (i < length && (IsXmlSpace(units[i]) || units[i] == 0xFEFF)) ++i;
  return i;
}

// Compares unit by unit and respects case. Too few remaining units simply means no match, so
// callers need not check the length first.
bool StartsWith(const UCChar* units, int length, const char* ascii) {
  const int n = static_cast<int>(strlen(ascii));
  if (length < n)
    return false;
  for (int i = 0; i < n; ++i) {
    if (units[i] != static_cast<unsigned char>(ascii[i]))
      return false;
  }
  return true;
}

// The index of the first ascii text in units[from, length), or -1.
int Find(const UCChar* units, int from, int length, const char* ascii) {
  const int n = static_cast<int>(strlen(ascii));
  // A start beyond the last possible match skips the loop and gives -1, so callers may pass a
  // fixed start such as 8 for a short tag.
  for (int i = from; i + n <= length; ++i) {
    if (StartsWith(units + i, length - i, ascii))
      return i;
  }
  return -1;
}

// A short, printable quotation of some units: long text cut, the rest shown as every quotation
// is (TEVLightXmlShowText).
std::string Snippet(const UCChar* units, int length, int most = 40) {
  TEVUnicodeString text;
  // The limit counts units before conversion, not UTF-8 bytes: 41 units become the first 40 and
  // "...".
  const bool cut = length > most;
  text.BuildFromUCChar(units, cut ? most : length);
  const std::string out = TEVLightXmlShowText(text.ToUtf8());
  return cut ? out + "..." : out;
}

std::string Snippet(const TEVUnicodeString& text) {
  return Snippet(text.ConvertToUCChar(), text.GetLengthInChar());
}

// The length of a name at units[0]: everything up to white space, '/', '>' or the end.
int NameLength(const UCChar* units, int length) {
  // Every unit up to U+0020 ends the name, not just XML's white space. For "item/" the result is
  // 4; when a delimiter comes first it is 0.
  int i = 0;
  while (i < length && units[i] > 0x20 && units[i] != u'/' && units[i] != u'>') ++i;
  return i;
}

// A count as it is written for people, in groups of three digits.
std::string Grouped(long long n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // before index 1 (six left) and index 4 (three left), giving 1,234,567. The test i > 0 keeps
    // 123456 from starting with a comma. A minus sign would be counted as a digit, so n must not
    // be negative.
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

// Callers pass only tab, line feed or carriage return; the default branch relies on that.
const char* CharacterName(UCChar unit) {
  switch (unit) {
    case 0x09:
      return "tab";
    case 0x0A:
      return "line feed";
    default:
      return "carriage return";
  }
}

}  // namespace

// Only kAboveSixteen has a check code of its own, as it concerns a real character that the parser
// cannot take in this form; the other five are reported as invalid UTF-8.
void TEVLightXmlDepartures::ByteSequence(Utf8 what, long long unit) {
  switch (what) {
    case Utf8::kStrayByte:
      Add(kTEVLightXmlCheckInvalidUtf8, unit,
          "invalid UTF-8: a continuation byte on its own, read as the character of its value");
      break;
    case Utf8::kSwallowed:
      Add(kTEVLightXmlCheckInvalidUtf8, unit,
          "invalid UTF-8: a lead byte takes the bytes after it whatever they are, markup "
          "included, and they are lost");
      break;
    case Utf8::kOverlong:
      Add(kTEVLightXmlCheckInvalidUtf8, unit,
          "invalid UTF-8: an overlong form, read as the character it encodes");
      break;
    case Utf8::kLongForm:
      Add(kTEVLightXmlCheckInvalidUtf8, unit,
          "invalid UTF-8: a five- or six-byte form, read as '?'");
      break;
    case Utf8::kAboveSixteen:
      Add(kTEVLightXmlCheckAboveBmp, unit,
          "character above U+FFFF: read as '?' (this parser reads such characters only in the "
          "two-sequence form its writer produces)");
      break;
    case Utf8::kCutAtEnd:
      Add(kTEVLightXmlCheckInvalidUtf8, unit,
          "invalid UTF-8: the input ends inside a multi-byte sequence, which is dropped");
      break;
  }
}

// The fate says what the parser did with the run. Only stored text is searched for carriage
// returns and references; a dropped run is reported only if it holds more than white space, so
// indentation between elements stays silent.
void TEVLightXmlDepartures::TextRun(Text fate, long long offset, const UCChar* units, int length) {
  const int first = FirstNonSpace(units, length);
  switch (fate) {
    case Text::kStored: {
      const UCChar* const cr = FindUnit(units, units + length, 0x0D);
      // FindUnit gives the end pointer when nothing is found, and the counter moves only after a
      // hit. It therefore counts text runs that hold a carriage return, not the carriage returns
      // themselves.
      if (cr != units + length && ++m_carriageReturns == 1) {
        // The message stays empty until Finish knows the total. The position is kept as the list's
        // size after adding, one more than the index, so that 0 can mean no finding was taken.
        // Findings must not be removed or reordered before Finish uses it.
        if (m_findings.AddAtUnit(kTEVLightXmlCheckCarriageReturn, offset + (cr - units), "") !=
            nullptr)
          m_firstCarriageReturn = m_findings.Items().size();
      }
      CheckReferences(offset, units, length, false);
      return;
    }
    case Text::kElementHasOne:
      if (first < length) {
        Add(kTEVLightXmlCheckTextDropped, offset + first,
            "text \"" + Snippet(units + first, length - first) +
                "\" dropped: an element keeps only its first text run (text after a child, a "
                "comment or a processing instruction is lost)");
      }
      return;
    case Text::kNoElement:
    case Text::kAtEnd:
      if (first == length)
        return;
      // The rest of an internal subset, "]>", comes as text after its last declaration.
      if (m_inSubset && units[first] == u']') {
        // For "]>" and a line feed, the scan steps over both marks and the white space, reaches
        // the end and returns without a finding. With "]> x" it stops at the x and goes on to
        // report the whole text.
        int i = first + 1;
        while (i < length && IsXmlSpace(units[i])) ++i;
        if (i < length && units[i] == u'>') {
          // Cleared at the first "]>", so a later text that starts with ']' is reported like other
          // stray text.
          m_inSubset = false;
          ++i;
          while (i < length && IsXmlSpace(units[i])) ++i;
          if (i == length)
            return;
        }
      }
      // With an element still open the text was lost inside it; with none open it lies before or
      // after the root, which is a different finding.
      if (fate == Text::kAtEnd && !m_open.empty()) {
        Add(kTEVLightXmlCheckTextDropped, offset + first,
            "text \"" + Snippet(units + first, length - first) +
                "\" at the end of the input dropped");
      } else {
        Add(kTEVLightXmlCheckTextOutsideRoot, offset + first,
            "text \"" + Snippet(units + first, length - first) +
                "\" outside the root element dropped");
      }
      return;
  }
}

// Reports references that XML would replace but the parser leaves as text. It serves both stored
// text and attribute values, and attributeValue is handed on because the set of recognised
// references may depend on the place.
void TEVLightXmlDepartures::CheckReferences(long long offset, const UCChar* units, int length,
                                            bool attributeValue) {
  for (int i = 0; i < length; ++i) {
    // Jumps straight to the next '&'; when there is none, FindUnit gives the end and i becomes
    // length.
    i = static_cast<int>(FindUnit(units + i, units + length, u'&') - units);
    if (i == length)
      return;
    if (RecognisedReference(units + i, length - i, attributeValue) != 0)
      continue;
    // Only what XML reads as a reference: '&', a name or '#' and digits, ';'. A bare '&' is
    // not XML (the XML check says so) and stays '&' here, as its writer most likely meant.
    int end = i + 1;
    // The bound of 64 keeps a stray '&' from scanning a long text: at most 63 units may stand
    // between '&' and ';'. White space, '<' or another '&' also ends the attempt.
    while (end < length && end - i < 64 && units[end] != u';' && units[end] > 0x20 &&
           units[end] != u'&' && units[end] != u'<')
      ++end;
    // Also leaves out "&;", which has no name. The outer loop resumes just after this '&', so in
    // "&a&b;" the second one still gets its turn.
    if (end >= length || units[end] != u';' || end == i + 1)
      continue;
    const std::string text = Snippet(units + i, end - i + 1);
    std::string meaning;
    if (units[i + 1] == u'#') {
      meaning = "the character it numbers";
    } else if (text == "&apos;") {
      // The lookup in the next branch strips the '&' and the ';': "&copy;" has six characters, so
      // substr(1, 4) gives "copy".
      meaning = "an apostrophe";
    } else if (m_entities.count(text.substr(1, text.size() - 2)) != 0) {
      meaning = "the entity's text from the DOCTYPE";
    } else {
      meaning = "an entity's text (undefined unless a DTD declares it)";
    }
    Add(kTEVLightXmlCheckReference, offset + i,
        "reference " + text + " kept as written; XML reads it as " + meaning);
    // Lands on the ';', and the loop's own increment moves past it.
    i = end;
  }
}

// Sorts '?' and '!' markup by its opening. The first unit is read without a length check, so tag
// must point at a readable unit. Whatever is neither comment, CDATA nor DOCTYPE is treated as a
// declaration of the internal subset.
void TEVLightXmlDepartures::Markup(long long offset, const UCChar* tag, int length) {
  if (tag[0] == u'?') {
    CheckProcessingInstruction(offset, tag, length);
  } else if (StartsWith(tag, length, "!--")) {
    CheckComment(offset, tag, length);
  } else if (StartsWith(tag, length, "![CDATA[")) {
    CheckCData(offset, tag, length);
  } else if (StartsWith(tag, length, "!DOCTYPE")) {
    // 8 is the length of "!DOCTYPE". Without a '[' there is no internal subset and nothing to
    // check.
    const int open = Find(tag, 8, length, "[");
    if (open >= 0) {
      // A '[' with no ']' after it means that this markup ended at the '>' of the first
      // declaration. The subset is then still open, and TextRun waits for its "]>".
      m_inSubset = Find(tag, open, length, "]") < 0;
      CheckDtd(offset, tag, length);
    }
  } else {
    CheckDtd(offset, tag, length);
  }
}

void TEVLightXmlDepartures::CheckProcessingInstruction(long long offset, const UCChar* tag,
                                                       int length) {
  // XML ends a processing instruction at the first "?>".
  const int xmlEnd = Find(tag, 0, length, "?>");
  // The final '>' is not part of tag, so an ordinary instruction ends in '?' and holds no "?>".
  // Finding one inside means the parser read on past XML's end. As in the other messages with
  // TEVLIGHTXML_CHECK_AT, the extra argument to Add is the position shown there.
  if (xmlEnd >= 0) {
    Add(kTEVLightXmlCheckQuoteInMarkup, offset + xmlEnd,
        "a quotation mark or apostrophe in this processing instruction "
        "(from " TEVLIGHTXML_CHECK_AT
        ") hides its "
        "end here: the markup up to the next '>' after the closing quote is passed over",
        offset - 1);
  } else if (length < 2 || tag[length - 1] != u'?') {
    Add(kTEVLightXmlCheckMarkupEnd, offset + length,
        "a processing instruction (from " TEVLIGHTXML_CHECK_AT
        ") ends at this '>' for this parser, not at "
        "\"?>\": what follows is read as text",
        offset - 1);
  }
  // The test of the fifth unit keeps targets that merely begin with "xml", such as
  // "?xml-stylesheet", from being read as the declaration.
  if (StartsWith(tag, length, "?xml") && length > 4 && tag[4] <= 0x20)
    CheckDeclaration(offset, tag, length);
}

void TEVLightXmlDepartures::CheckComment(long long offset, const UCChar* tag, int length) {
  // The shortest comment in XML, "<!---->", has five units between '<' and '>'. Anything shorter,
  // such as "<!-->", has not ended by XML's rules.
  if (length < 5) {
    Add(kTEVLightXmlCheckMarkupEnd, offset - 1,
        "\"<" + Snippet(tag, length) +
            ">\" ends here for this parser; XML reads a comment on to the next \"-->\"");
    return;
  }
  // XML ends a comment at the first "-->" after its "<!--".
  const int xmlEnd = Find(tag, 3, length, "-->");
  // No "-->" inside the markup means that the parser did not run past XML's end.
  if (xmlEnd < 0)
    return;
  // Looks for the first quote before XML's end, the one that kept the comment open. The finding
  // points at it and names the comment's end as the second position.
  int quote = 3;
  while (quote < xmlEnd && tag[quote] != u'"' && tag[quote] != u'\'') ++quote;
  Add(kTEVLightXmlCheckQuoteInMarkup, offset + quote,
      std::string(tag[quote] == u'\'' ? "an apostrophe" : "a quotation mark") +
          " in a comment: this parser tracks quotes in comments, so the comment runs on "
          "past its end (at " TEVLIGHTXML_CHECK_AT ") and the markup up to a later quote is lost",
      offset + xmlEnd);
}

void TEVLightXmlDepartures::CheckCData(long long offset, const UCChar* tag, int length) {
  const int xmlEnd = Find(tag, 8, length, "]]");
  // The section is whole when its first "]]" is the last two units before '>'. "![CDATA[a]]" has
  // length 11 and "]]" at 9, so it is; an empty section has length 10, loses nothing and is left
  // out below.
  const bool wholeSection = xmlEnd == length - 2;
  if (wholeSection && length <= 10)
    return;
  Add(kTEVLightXmlCheckCData, offset - 1,
      wholeSection ? "CDATA section: its content is passed over as markup and lost"
                   : "CDATA section: this parser ends it at the first '>', so its content "
                     "up to there is lost and the rest is read as text");
}

// The declarations of an internal subset that XML applies to the document: attribute defaults
// and general entities. They come as '!' markup, the first ones inside the DOCTYPE's own text.
void TEVLightXmlDepartures::CheckDtd(long long offset, const UCChar* text, int length) {
  for (int at = 0; at < length;) {
    int attlist = Find(text, at, length, "!ATTLIST");
    int entity = Find(text, at, length, "!ENTITY");
    // Takes whichever declaration comes first, where -1 means not found: 30 and 12 give 12, -1 and
    // 12 give 12, and two misses give -1, which ends the search.
    int next = attlist < 0 ? entity : (entity < 0 || attlist < entity ? attlist : entity);
    if (next < 0)
      return;
    // A declaration runs to the next "<!" or to the end of the text. The search strings lack the
    // '<' because a declaration that arrives as its own markup starts after it. Since stop lies
    // beyond next, each round advances.
    int stop = Find(text, next + 1, length, "<!");
    if (stop < 0)
      stop = length;
    const UCChar* d = text + next;
    const int dl = stop - next;
    if (next == attlist) {
      // A default shows itself by #FIXED or by a quoted value; a list with only #IMPLIED or
      // #REQUIRED has neither and is passed over.
      bool hasDefault = Find(d, 0, dl, "#FIXED") >= 0;
      for (int i = 0; i < dl && !hasDefault; ++i) hasDefault = d[i] == u'"' || d[i] == u'\'';
      if (hasDefault) {
        int e = 8;
        while (e < dl && IsXmlSpace(d[e])) ++e;
        Add(kTEVLightXmlCheckDtdDefault, offset + next - 1,
            "the DOCTYPE gives attributes of <" + Snippet(d + e, NameLength(d + e, dl - e)) +
                "> default values: XML adds them where they are missing, this parser does not");
      }
    } else {
      int e = 7;
      while (e < dl && IsXmlSpace(d[e])) ++e;
      // A '%' marks a parameter entity, which is used only inside the DTD and so cannot be
      // referenced from the document's text.
      if (e < dl && d[e] != u'%') {
        const std::string name = Snippet(d + e, NameLength(d + e, dl - e));
        // Remembered so that CheckReferences can tell a declared entity from an unknown one. This
        // works because the DOCTYPE precedes the text that uses it.
        m_entities.insert(name);
        Add(kTEVLightXmlCheckEntityDeclared, offset + next - 1,
            "entity '" + name +
                "' declared in the DOCTYPE: this parser does not expand it, "
                "references &" +
                name + "; are kept as written");
      }
    }
    at = stop;
  }
}

// The XML declaration: the version and the encoding it names.
void TEVLightXmlDepartures::CheckDeclaration(long long offset, const UCChar* tag, int length) {
  // Returns the quoted value that follows name, or an empty string if the name or its opening
  // quote is missing. It sets at to the first unit inside the quotes, and only on success, so at
  // may be used only when the result is not empty.
  auto value = [&](const char* name, int& at) -> std::string {
    int i = Find(tag, 4, length, name);
    if (i < 0)
      return std::string();
    i += static_cast<int>(strlen(name));
    while (i < length && (IsXmlSpace(tag[i]) || tag[i] == u'=')) ++i;
    if (i >= length || (tag[i] != u'"' && tag[i] != u'\''))
      return std::string();
    const UCChar quote = tag[i];
    // A value whose closing quote is missing runs to the end of the tag.
    int end = i + 1;
    while (end < length && tag[end] != quote) ++end;
    at = i + 1;
    return Snippet(tag + i + 1, end - i - 1);
  };
  int at = 0;
  if (value("version", at) == "1.1") {
    Add(kTEVLightXmlCheckXml11, offset + at,
        "XML 1.1 declared: read as XML 1.0 (its line ends U+0085 and U+2028 are not "
        "normalised, its character references to control characters are kept)");
  }
  std::string encoding = value("encoding", at);
  // Lowers ASCII letters by hand, so "UTF-8" and "utf-8" compare equal whatever the locale.
  for (char& c : encoding) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  // HasNonAscii comes last because it may scan the whole input; the cheap tests settle most cases
  // first. A document of pure ASCII gets no finding, whatever encoding it names.
  if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && HasNonAscii()) {
    Add(kTEVLightXmlCheckEncoding, offset + at,
        "encoding \"" + encoding +
            "\" declared: this parser reads UTF-8 only, so the document's non-ASCII characters "
            "are misread");
  }
}

bool TEVLightXmlDepartures::HasNonAscii() const {
  for (size_t i = 0; i < m_length; ++i) {
    if (m_bytes[i] >= 0x80)
      return true;
  }
  return false;
}

// Must be called for each attribute before the StartTag of the same tag. The span is stored even
// for a dropped attribute, so that the layout check does not take its text for something unread.
void TEVLightXmlDepartures::Attribute(long long tagOffset, const UCChar* tag,
                                      const TEVLightXmlAttributeSpan& span,
                                      const TEVUnicodeString& name, bool kept) {
  m_spans.push_back(span);
  const long long at = tagOffset + span.nameStart;
  if (!kept) {
    Add(kTEVLightXmlCheckEmptyAttribute, at,
        "attribute '" + Snippet(tag + span.nameStart, span.nameLength) +
            "' has an empty value: dropped (XML keeps it with an empty value)");
    return;
  }
  // Comparing lengths is enough, since decoding shortens a name: "A_x0020_B" has nine units and is
  // read as three.
  if (name.GetLengthInChar() != span.nameLength) {
    Add(kTEVLightXmlCheckNameEscape, at,
        "attribute name '" + Snippet(tag + span.nameStart, span.nameLength) + "' read as '" +
            Snippet(name) + "' (_xHHHH_ escapes in names are decoded)");
  }
  const UCChar* value = tag + span.valueStart;
  const UCChar* const end = value + span.valueLength;
  // Units below U+0020: XML turns the tab, line feed and carriage return among them into
  // spaces in a value; the others are not XML at all, which the XML reader says.
  for (const UCChar* c = value;
       (c = TEVLightXmlFindUnit<true>(c, end, TEVLightXmlUnitAtMost(0x1F))) != end; ++c) {
    // Other control units are stepped over and the search goes on. The break below limits this to
    // one finding per value.
    if (*c == 0x09 || *c == 0x0A || *c == 0x0D) {
      Add(kTEVLightXmlCheckAttributeSpace, tagOffset + span.valueStart + (c - value),
          std::string("a literal ") + CharacterName(*c) + " in the value of '" + Snippet(name) +
              "': kept; XML reads it as a space");
      break;
    }
  }
  CheckReferences(tagOffset + span.valueStart, value, span.valueLength, true);
}

// XML reads a start tag as the name, then white space, name, '=', a quoted value, again and
// again, then white space. Wherever the attributes the scan found leave anything else between
// them, XML reads the tag otherwise; one finding per tag says where it first does.
void TEVLightXmlDepartures::CheckAttributeLayout(long long offset, const UCChar* tag,
                                                 int nameLength, int end) {
  // In a="1" terms: for the tag text x a="1" b, nameLength is 1 and at starts at 2. The value
  // starts at 5 and its closing quote is at 6, so at becomes 8, which is the b that the last check
  // reports.
  int at = nameLength + 1;  // where the scan went on; the units before it are read
  for (const TEVLightXmlAttributeSpan& span : m_spans) {
    const int quote = span.valueStart - 1;
    const int close = span.valueStart + span.valueLength;
    int i = span.nameStart + span.nameLength;
    while (i < quote && IsXmlSpace(tag[i])) ++i;
    // From the end of the name to the opening quote only white space, one '=' and more white space
    // may stand. The span must also start no earlier than where the scan went on, or it overlaps
    // text already accounted for.
    bool plain = i < quote && tag[i] == u'=';
    for (++i; plain && i < quote; ++i) plain = IsXmlSpace(tag[i]);
    plain = plain && (tag[quote] == u'"' || tag[quote] == u'\'') && span.nameStart >= at;
    if (!plain) {
      Add(kTEVLightXmlCheckAttributeLost, offset + span.nameStart,
          "attribute text not read as XML reads it (a name without '=' or an unquoted "
          "value): '" +
              Snippet(tag + span.nameStart, span.nameLength) + "' takes the value \"" +
              Snippet(tag + span.valueStart, span.valueLength) + "\" and other text is lost");
      return;
    }
    // The unit right after the closing quote is passed over unseen.
    if (close + 1 < end && !IsXmlSpace(tag[close + 1])) {
      Add(kTEVLightXmlCheckAttributeLost, offset + close + 1,
          "no white space after the value of '" + Snippet(tag + span.nameStart, span.nameLength) +
              "': this parser passes over the character after a closing quote, so what "
              "follows is lost");
      return;
    }
    at = close + 2;
  }
  // When the last closing quote is the final unit before end, at is end + 1, so it is brought back
  // to end before it is used.
  int first = at < end ? at : end;
  while (first < end && IsXmlSpace(tag[first])) ++first;
  if (first < end) {
    std::string message = "\"";
    message += Snippet(tag + first, end - first);
    message += "\" in this start tag is not read as an attribute and is lost";
    Add(kTEVLightXmlCheckAttributeLost, offset + first, std::move(message));
  }
}

// The position is that of the new element, the name that of the lost one, so earlier must still be
// intact when this is called.
void TEVLightXmlDepartures::TopLevelReplaced(long long offset,
                                             const TEVLightXmlElementItf& earlier) {
  Add(kTEVLightXmlCheckSeveralRoots, offset - 1,
      "another top-level element: this parser keeps only the last one, so <" +
          Snippet(earlier.GetName()) + "> before it is lost");
}

void TEVLightXmlDepartures::StartTag(long long offset, const UCChar* tag, int length,
                                     int nameLength, int end, const TEVUnicodeString& name,
                                     int depth) {
  // A tag that is only a name leaves nothing to compare, so the layout check is skipped.
  if (!m_spans.empty() || nameLength < end)
    CheckAttributeLayout(offset, tag, nameLength, end);
  m_spans.clear();
  if (name.GetLengthInChar() != nameLength) {
    Add(kTEVLightXmlCheckNameEscape, offset,
        "element name '" + Snippet(tag, nameLength) + "' read as '" + Snippet(name) +
            "' (_xHHHH_ escapes in names are decoded)");
  }
  // Brings the stack into line with the parser's depth before the new element goes on top.
  m_open.resize(static_cast<size_t>(depth));
  // When end lies before the end of the markup, as with a closing '/', no end tag will follow, so
  // nothing is pushed.
  if (end == length)
    m_open.push_back(offset - 1);
}

// Here tag[0] is the '/', so the name starts at tag + 1. A null closed means no element was open,
// and the stack is left alone.
void TEVLightXmlDepartures::EndTag(long long offset, const UCChar* tag, int length,
                                   const TEVLightXmlElementItf* closed) {
  const int nameLength = NameLength(tag + 1, length - 1);
  if (closed == nullptr) {
    Add(kTEVLightXmlCheckStrayEndTag, offset - 1,
        "end tag </" + Snippet(tag + 1, nameLength) + "> with no element open: ignored");
    return;
  }
  // The element's name is decoded; the end tag's raw units match it as they stand unless they
  // hold escapes.
  const TEVUnicodeString& open = closed->GetName();
  // The lengths are compared first, so memcmp stays within both names.
  bool same = open.GetLengthInChar() == nameLength &&
              memcmp(open.ConvertToUCChar(), tag + 1, sizeof(UCChar) * nameLength) == 0;
  // Decoding is tried only after the raw units differ and only if an '_' is present, as an escape
  // cannot exist without one.
  if (!same && FindUnit(tag + 1, tag + 1 + nameLength, u'_') != tag + 1 + nameLength) {
    TEVUnicodeString name;
    DecodeName(tag + 1, nameLength, name);
    same = name == open;
  }
  const long long opened = m_open.empty() ? -1 : m_open.back();
  if (!same) {
    Add(kTEVLightXmlCheckEndTagMismatch, offset - 1,
        "end tag </" + Snippet(tag + 1, nameLength) + "> closes <" + Snippet(open) +
            "> (opened at " TEVLIGHTXML_CHECK_AT
            "): this parser closes the innermost element whatever the name",
        opened);
  }
  // Popped even when the names differ, because the parser closes the innermost element all the
  // same; otherwise later positions would belong to the wrong elements.
  if (!m_open.empty())
    m_open.pop_back();
}

// A null innermost means that nothing was left open. Otherwise top is the innermost element's
// index counted from the root at 0, so a top of 2 is reported as 3 open elements.
void TEVLightXmlDepartures::InputEnded(long long offset, const TEVLightXmlElementItf* innermost,
                                       int top) {
  if (innermost == nullptr)
    return;
  const long long opened = m_open.empty() ? -1 : m_open.back();
  if (top == 0) {
    Add(kTEVLightXmlCheckUnclosed, offset,
        "the input ends before the root element <" + Snippet(innermost->GetName()) +
            "> (opened at " TEVLIGHTXML_CHECK_AT ") is closed: kept as read",
        opened);
    return;
  }
  Add(kTEVLightXmlCheckUnclosed, offset,
      "the input ends with " + std::to_string(top + 1) + " elements open (the innermost <" +
          Snippet(innermost->GetName()) +
          ">, opened at " TEVLIGHTXML_CHECK_AT "): all but the root are missing from the tree",
      opened);
}

// Reports one cause per failure: excess length first, then an unclosed quote, then plain end of
// input. A negative quoteAt means no open quote; otherwise it must lie within the tag, as its
// distance from tagOffset is used as an index.
void TEVLightXmlDepartures::ParseFailed(long long tagOffset, const UCChar* tag, int length,
                                        long long quoteAt, bool tooLong) {
  if (tooLong) {
    Add(kTEVLightXmlCheckParseFails, tagOffset,
        "a text run or tag longer than " + Grouped(kTEVLightXmlMaxWindow / 2) +
            " characters: the parse fails");
    return;
  }
  const bool comment = StartsWith(tag, length, "!--");
  if (quoteAt >= 0) {
    const std::string quote =
        tag[quoteAt - tagOffset] == u'\'' ? "an apostrophe" : "a quotation mark";
    Add(kTEVLightXmlCheckParseFails, quoteAt,
        comment ? quote + " in the comment from " TEVLIGHTXML_CHECK_AT
                          ": this parser tracks quotes in comments too, "
                          "this one is never closed, so the parse fails and nothing is read"
                : quote + " never closed in the tag from " TEVLIGHTXML_CHECK_AT
                          ": the tag never ends, so the parse "
                          "fails and nothing is read",
        tagOffset - 1);
    return;
  }
  Add(kTEVLightXmlCheckParseFails, tagOffset - 1,
      "the input ends inside this tag: the parse fails and nothing is read");
}

void TEVLightXmlDepartures::Finish() {
  // Zero means that no stored text held a carriage return or that its finding was not taken;
  // either way there is no message to fill in.
  if (m_firstCarriageReturn == 0)
    return;
  TEVLightXmlRawFinding& finding = m_findings.Items()[m_firstCarriageReturn - 1];
  finding.message =
      "carriage return in text: kept as it stands, where XML reads CR LF and CR as a line "
      "feed";
  if (m_carriageReturns > 1) {
    finding.message +=
        " (" + std::to_string(m_carriageReturns) + " text runs hold one; only the first is shown)";
  }
}
