// XPath results against libxml2's, which reads the same documents so that both models agree:
// no blank text between elements, CDATA as text, entities replaced, the DTD's attribute
// defaults applied.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "TEVLightXmlCompanionQuery.h"
#include "gtest/gtest.h"

namespace {

// The values are picked to strain conversions: the year abc and the last price are no numbers, so
// sum(//price) is NaN, while the price 12 with blanks around it still converts. Book b3 and the
// magazine share the year 2011, so only their paths tell those two attributes apart. The title of
// b2 has a plain lang, not xml:lang, so lang('de') selects nothing.
const char kCatalog[] =
    "<?xml version=\"1.0\"?><!--before--><catalog xml:lang=\"en\">"
    "<book id=\"b1\" year=\"1999\"><title>Alpha</title><price>10.50</price></book>"
    "<book id=\"b2\" year=\"2005\"><title lang=\"de\">Beta</title><price>7</price>"
    "<note>cheap<em>!</em> really</note></book>"
    "<book id=\"b3\" year=\"2011\"><title>Gamma &amp; Delta</title><price>  12 </price>"
    "<!--no note--><?review stars=\"4\"?></book>"
    "<magazine year=\"2011\"><title>Delta</title></magazine>"
    "<book id=\"b4\" year=\"abc\"><title xml:lang=\"en-GB\">Epsilon</title>"
    "<price>NaN</price></book></catalog><?after data?>";

// The prefix p means urn:p outside and urn:q on the inner p:c, and the empty xmlns takes b and d
// out of the default namespace. So //q:c finds an element written p:c, //b finds b, and //e finds
// nothing, as e is in urn:d and needs //d:e.
const char kNamespaces[] =
    "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:a p:k=\"1\" k=\"2\"><b xmlns=\"\">"
    "<p:c xmlns:p=\"urn:q\"/><d/></b></p:a><e/><p:a/></r>";

// In XPath's model a CDATA section is one text node with the text on both sides of it, so doc has
// two text children and /doc/text()[3] selects nothing. The nested b gives its outer b the value
// 56, which //a[b = '56'] looks for.
const char kMixed[] =
    "<doc>head<a>1<b>2</b>3</a>mid<![CDATA[<c>]]>tail<a><b>4</b><b>5<b>6</b></b></a>"
    "<a/><x y=\"1\" z=\"2\"/></doc>";

std::vector<std::string> Documents() { return {kCatalog, kNamespaces, kMixed}; }

struct LibxmlDocument {
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc{nullptr, xmlFreeDoc};
};

// Has the variadic signature libxml2 wants of an error handler and drops the message: the table
// holds expressions that are meant to fail.
void Silence(void*, const char*, ...) {}

// The caller owns the returned document, and null is the only sign of a failed parse, since errors
// and warnings are switched off. The NONET flag keeps the parser from fetching anything over the
// network.
xmlDocPtr ReadWithLibxml(const std::string& text) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr,
                       XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NOENT | XML_PARSE_NONET |
                           XML_PARSE_DTDATTR | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

// Both engines get these bindings. An unprefixed name in XPath 1.0 matches only elements in no
// namespace, so the default namespace of kNamespaces needs a prefix of its own, d.
const TEVLightXmlQuery::Namespaces kPrefixes = {{"p", "urn:p"}, {"q", "urn:q"}, {"d", "urn:d"}};

struct Oracle {
  explicit Oracle(xmlDocPtr doc) : context(xmlXPathNewContext(doc), xmlXPathFreeContext) {
    // Relative expressions such as .//title start at the document node, to match our side, which
    // evaluates on the whole document.
    context->node = reinterpret_cast<xmlNodePtr>(doc);
    for (const auto& binding : kPrefixes)
      xmlXPathRegisterNs(context.get(), BAD_CAST binding.first.c_str(),
                         BAD_CAST binding.second.c_str());
    // These three must keep the names, types and values that Bind gives our query. The type
    // decides the meaning: //book[$n] with the number 2 picks the second book, //book[$t] with a
    // boolean keeps every book. The context takes over the objects and frees them.
    xmlXPathRegisterVariable(context.get(), BAD_CAST "n", xmlXPathNewFloat(2));
    xmlXPathRegisterVariable(context.get(), BAD_CAST "s", xmlXPathNewCString("Beta"));
    xmlXPathRegisterVariable(context.get(), BAD_CAST "t", xmlXPathNewBoolean(1));
  }
  // Null means that libxml2 refused the expression, whether in parsing or in evaluating it.
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> Eval(const std::string& e) {
    return {xmlXPathEval(BAD_CAST e.c_str(), context.get()), xmlXPathFreeObject};
  }
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context;
};

void Bind(TEVLightXmlQuery& query) {
  query.SetVariable("n", 2.0);
  query.SetVariable("s", "Beta");
  query.SetVariable("t", true);
}

// Takes over a string that libxml2 allocated: it is copied first, then freed with libxml2's own
// function. Null reads as empty.
std::string Owned(xmlChar* text) {
  std::string s = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return s;
}

// Compares one expression on one document; the libxml2 node each of our nodes' paths finds
// must be the node at the same place of libxml2's result.
void Check(const std::string& document, const std::string& expression,
           const TEVLightXmlLoadOptions& options = {}) {
  SCOPED_TRACE(expression);
  xmlDocPtr libDoc = ReadWithLibxml(document);
  // A failed ASSERT leaves only this function, so the loops of the callers go on with the next
  // expression.
  ASSERT_NE(nullptr, libDoc);
  // Declared before the oracle and its results so that it is destroyed after them: a node-set
  // points into this document without owning its nodes.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> docGuard(libDoc, xmlFreeDoc);
  Oracle oracle(libDoc);
  auto expected = oracle.Eval(expression);

  TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(document, options);
  ASSERT_TRUE(loaded) << loaded.Message();
  TEVLightXmlQuery query(expression, kPrefixes);
  Bind(query);
  // A query that did not compile is not evaluated; the default result only fills the place.
  TEVLightXmlQueryResult got = query ? query.Evaluate(loaded.Document()) : TEVLightXmlQueryResult();
  // Our refusal may come at either stage: //book[ does not compile, while $nosuch compiles and
  // fails only when evaluated. Either will do, and the message is taken from the stage that
  // failed.
  if (expected == nullptr) {
    EXPECT_FALSE(query && got) << "libxml2 refuses it; we give " << got.String();
    // Refused with where and why.
    const std::string& message = query ? got.Message() : query.Message();
    // Searching backwards from position 0 can match only at the start, so this asks for a prefix.
    EXPECT_EQ(0u, message.rfind("offset ", 0)) << message;
    EXPECT_GT(message.size(), std::string("offset 0: ").size()) << message;
    return;
  }
  ASSERT_TRUE(query) << query.Message();
  ASSERT_TRUE(got) << got.Message();
  switch (expected->type) {
    case XPATH_NODESET: {
      ASSERT_EQ(TEVLightXmlQueryType::kNodeSet, got.Type());
      // An empty result may come without any node table at all.
      const int count = expected->nodesetval ? expected->nodesetval->nodeNr : 0;
      ASSERT_EQ(static_cast<std::size_t>(count), got.Size());
      // Nodes are compared place by place, so both results must be in the same order, not just
      // hold the same nodes.
      for (int i = 0; i < count; ++i) {
        xmlNodePtr node = expected->nodesetval->nodeTab[i];
        TEVLightXmlQueryNode ours = got.At(static_cast<std::size_t>(i));
        EXPECT_EQ(Owned(xmlXPathCastNodeToString(node)), ours.Value()) << i;
        std::optional<std::string> path = ours.Path();
        ASSERT_TRUE(path) << i;
        // A path names elements as written, which finds none in a default namespace.
        if (document.find("xmlns=") != std::string::npos)
          continue;
        // Our path goes back through libxml2 on the same parsed document, so the answer can be
        // compared by pointer. That separates nodes of equal value, and exactly one hit shows that
        // the path is unambiguous.
        auto again = oracle.Eval(*path);
        ASSERT_NE(nullptr, again) << *path;
        ASSERT_EQ(XPATH_NODESET, again->type) << *path;
        ASSERT_TRUE(again->nodesetval && again->nodesetval->nodeNr == 1) << *path;
        EXPECT_EQ(node, again->nodesetval->nodeTab[0])
            << *path << " finds another node than libxml2's " << i;
      }
      break;
    }
    // NaN equals nothing, itself included, so it is asked for separately. Other numbers must match
    // exactly, with no tolerance; 0 and -0 count as equal.
    case XPATH_NUMBER:
      ASSERT_EQ(TEVLightXmlQueryType::kNumber, got.Type());
      if (std::isnan(expected->floatval))
        EXPECT_TRUE(std::isnan(got.Number())) << got.Number();
      else
        EXPECT_EQ(expected->floatval, got.Number());
      break;
    case XPATH_STRING:
      ASSERT_EQ(TEVLightXmlQueryType::kString, got.Type());
      EXPECT_EQ(reinterpret_cast<const char*>(expected->stringval), got.String());
      break;
    case XPATH_BOOLEAN:
      ASSERT_EQ(TEVLightXmlQueryType::kBoolean, got.Type());
      EXPECT_EQ(expected->boolval != 0, got.Boolean());
      break;
    // A type outside XPath 1.0's four has no counterpart to compare with.
    default:
      FAIL() << "libxml2 gave type " << expected->type;
  }
}

// Expressions run over every document.
const char* const kEverywhere[] = {
    "/",
    "/*",
    "//*",
    "//node()",
    "//text()",
    "//comment()",
    "//processing-instruction()",
    "//@*",
    "//*/@*",
    "//*[last()]",
    "//*[1]",
    "//*[position() = 2]",
    "//*[position() > 1 and position() < last()]",
    "(//*)[2]",
    "(//*)[last()]",
    "//*/..",
    "//*/ancestor::*",
    "//*/ancestor-or-self::*[1]",
    "//*/preceding-sibling::*[1]",
    "//*/following-sibling::*[1]",
    "//*/following-sibling::node()",
    "//*/preceding::*",
    "//*/following::*",
    "//*/following::node()[1]",
    "//*/preceding::node()[1]",
    "//text()/..",
    "//*/self::*",
    "//* | //@*",
    "//*/descendant::node()",
    "/*/./*",
    "//*/../*",
    "/descendant-or-self::*/*",
    "/descendant-or-self::node()",
    "//*[not(*)]",
    "//*[count(*) = 2]",
    "//*[string-length(name()) > 1]",
    "count(//*)",
    "count(//node())",
    "count(//@*)",
    "sum(//@year)",
    "string(/)",
    "string(//*[2])",
    "normalize-space(/)",
    "name(//*[3])",
    "local-name(//*[2])",
    "namespace-uri(//*[2])",
    "//*[local-name() = 'a']",
    "boolean(//*[5])",
    "number(//*[3])",
    "//*[. = '7']",
    "//*[text()]",
    "//@*[. > 1]",
    "//*[@*]",
    "id('b1')",
    "//*[lang('en')]",
};

// Expressions for one document.
#define ZEROS_10 "0000000000"
// XPath 1.0 numbers have no exponent, so large and small ones must be written out. Adjacent
// literals join: 1 and 310 zeros make 1e310, above the largest double of about 1.8e308, and 400
// zeros after the point and then a 1 make 1e-401, below the smallest of about 4.9e-324.
#define ZEROS_100 \
  ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10 ZEROS_10

struct Case {
  const char* document;
  const char* expression;
};
// Many rows sit on a rule that is easy to get wrong. In substring('12345', 1.5, 2.6) both numbers
// are rounded, to 2 and 3, so positions 2 to 4 remain: 234. With 0 and 3 only positions below 3
// count: 12. Halves round upwards, so round(-2.5) is -2 and the row of roundings gives 2 + 3 + 3 -
// 2 = 6. The sign of mod follows the left operand: 1 - 1 + 1 = 1. Comparison binds tighter than
// equality, so 1 < 2 = true() is true.
const Case kCases[] = {
    {kCatalog, "//book[@year > 2000]/title"},
    {kCatalog, "//book[price < 10]/@id"},
    {kCatalog, "//book[3]/title"},
    {kCatalog, "/catalog/book[@id='b2']/note"},
    {kCatalog, "//title[../@year = 2011]"},
    {kCatalog, "//book[title = $s]/price"},
    {kCatalog, "//book[$n]"},
    {kCatalog, "//book[$t]/title"},
    {kCatalog, "sum(//price)"},
    {kCatalog, "sum(//book[price > 7]/price) div count(//book)"},
    {kCatalog, "//price[number() = 12]"},
    {kCatalog, "//book[position() mod 2 = 1]/@id"},
    {kCatalog, "//book[last()]/title/text()"},
    {kCatalog, "//book/title[starts-with(., 'G')]"},
    {kCatalog, "//title[contains(., 'ta')]"},
    {kCatalog, "substring-before(//book[3]/title, ' ')"},
    {kCatalog, "substring-after(//book[3]/title, '& ')"},
    {kCatalog, "substring('12345', 1.5, 2.6)"},
    {kCatalog, "substring('12345', 0, 3)"},
    {kCatalog, "substring('12345', 2)"},
    {kCatalog, "substring('12345', -42, 1 div 0)"},
    {kCatalog, "translate('bar', 'abc', 'ABC')"},
    {kCatalog, "translate('--aaa--', 'abc-', 'ABC')"},
    {kCatalog, "concat(//book[1]/@id, '-', //book[2]/@id, '-', 3)"},
    {kCatalog, "string-length('caf\xC3\xA9')"},
    {kCatalog, "normalize-space('  a  b \t c ')"},
    {kCatalog, "floor(2.5) + ceiling(2.5) + round(2.5) + round(-2.5)"},
    {kCatalog, "round(-0.4)"},
    {kCatalog, "1 div 0"},
    {kCatalog, "-1 div 0"},
    {kCatalog, "0 div 0"},
    {kCatalog, "7 mod 3 + -7 mod 3 + 7 mod -3"},
    {kCatalog, "5 - -3 * 2"},
    {kCatalog, "- - 2"},
    {kCatalog, "1 < 2 = true()"},
    {kCatalog, "'a' = 'a' and 'a' != 'b' or false()"},
    {kCatalog, "//book/@year = 2005"},
    {kCatalog, "//book/@year != 2005"},
    {kCatalog, "//book/@year < //price"},
    {kCatalog, "//title = //magazine/title"},
    {kCatalog, "//nothing = ''"},
    {kCatalog, "//nothing != ''"},
    {kCatalog, "true() = //book"},
    {kCatalog, "not(//nothing)"},
    {kCatalog, "number('  -12.5 ')"},
    // Past the range of a double: the exact values round to infinity and to zero.
    {kCatalog, "number('1" ZEROS_100 ZEROS_100 ZEROS_100 ZEROS_10 "')"},
    {kCatalog, "number('-0." ZEROS_100 ZEROS_100 ZEROS_100 ZEROS_100 "1')"},
    {kCatalog, "number(true()) + number('')"},
    {kCatalog, "string(12.0)"},
    {kCatalog, "string(-0.5)"},
    {kCatalog, "string(1 div 0)"},
    {kCatalog, "boolean('false')"},
    {kCatalog, "//comment()"},
    {kCatalog, "//processing-instruction('review')"},
    {kCatalog, "name(//processing-instruction())"},
    {kCatalog, "string(//processing-instruction('review'))"},
    {kCatalog, "/comment()"},
    {kCatalog, "/processing-instruction()"},
    {kCatalog, "/node()"},
    {kCatalog, "//note/text()"},
    {kCatalog, "//note/text()[2]"},
    {kCatalog, "//note//text()"},
    {kCatalog, "string(//note)"},
    {kCatalog, "//book/child::title/parent::book/attribute::id"},
    {kCatalog, "//book[title][price][2]"},
    {kCatalog, "//book[price][last()]/title"},
    {kCatalog, "//book[2]/following-sibling::*[2]"},
    {kCatalog, "//book[3]/preceding-sibling::book[1]/@id"},
    {kCatalog, "//title/ancestor::*[last()]"},
    {kCatalog, "//em/ancestor::*[2]"},
    {kCatalog, "//book/descendant::*[2]"},
    {kCatalog, "(//book | //magazine)/title"},
    {kCatalog, "//magazine | //book[1] | //magazine"},
    {kCatalog, "//book[@id = 'b1' or @id = 'b3']/price"},
    {kCatalog, "//*[lang('en-gb')]"},
    {kCatalog, "//title[lang('de')]"},
    {kCatalog, "//book[count(*) > 2]/@id"},
    {kCatalog, "//*[name() = 'price'][. > 8]"},
    {kCatalog, "//book[not(@year > 2000)]/@id"},
    {kCatalog, "//book/@year[. > 2000]/.."},
    {kCatalog, "//@xml:lang"},
    {kCatalog, ".//title"},
    {kCatalog, "./catalog/book/./title/.."},
    {kCatalog, "//book/*[self::price or self::note]"},
    {kNamespaces, "//p:a"},
    {kNamespaces, "//d:e"},
    {kNamespaces, "//e"},
    {kNamespaces, "//b"},
    {kNamespaces, "//b/d"},
    {kNamespaces, "//q:c"},
    {kNamespaces, "//p:*"},
    {kNamespaces, "//d:*"},
    {kNamespaces, "//@p:k"},
    {kNamespaces, "//@k"},
    {kNamespaces, "name(//p:a/@*[1])"},
    {kNamespaces, "namespace-uri(//p:a/@p:k)"},
    {kNamespaces, "namespace-uri(//q:c)"},
    {kNamespaces, "local-name(//q:c)"},
    {kNamespaces, "count(//@*)"},
    {kMixed, "//a/text()"},
    {kMixed, "/doc/text()"},
    {kMixed, "/doc/text()[3]"},
    {kMixed, "string(/doc/a[1])"},
    {kMixed, "//b[b]"},
    {kMixed, "//b//b"},
    {kMixed, "//a//b[1]"},
    {kMixed, "//a/b[1]"},
    {kMixed, "(//a/b)[1]"},
    {kMixed, "//b[2]/preceding::text()"},
    {kMixed, "//b[2]/following::text()"},
    {kMixed, "//x/@*[2]"},
    {kMixed, "//x/@z/preceding::*"},
    {kMixed, "//x/@z/following-sibling::*"},
    {kMixed, "sum(//b)"},
    {kMixed, "//a[b = 5]"},
    {kMixed, "//a[b = '56']"},
    {kMixed, "//text()[. > 3]"},
    // Not XPath: both refuse.
    {kCatalog, "//book["},
    {kCatalog, "//book]"},
    {kCatalog, "(1"},
    {kCatalog, "1)"},
    {kCatalog, "count()"},
    {kCatalog, "count(1, 2)"},
    {kCatalog, "nosuch(1)"},
    {kCatalog, "1 +"},
    {kCatalog, "'open"},
    {kCatalog, "//"},
    {kCatalog, "a/"},
    {kCatalog, "child::"},
    {kCatalog, "nosuch::a"},
    {kCatalog, "$nosuch"},
    {kCatalog, "//x:a"},
    {kCatalog, "1 | 2"},
    {kCatalog, "count(1)"},
    {kCatalog, "'a'/b"},
    {kCatalog, "@"},
    {kCatalog, "!"},
    {kCatalog, "a b"},
};

// Expressions need not find something everywhere: without a DTD no attribute is an ID, so id('b1')
// selects nothing even in the catalog, and sum(//@year) is 0 where there is no year. Agreeing on
// the empty answer is part of the test.
TEST(CompanionQueryOracle, AgreesOnEveryExpressionOfEveryDocument) {
  xmlSetGenericErrorFunc(nullptr, Silence);
  for (const std::string& document : Documents()) {
    for (const char* expression : kEverywhere) {
      SCOPED_TRACE(document);
      Check(document, expression);
    }
  }
}

TEST(CompanionQueryOracle, AgreesOnTheTable) {
  xmlSetGenericErrorFunc(nullptr, Silence);
  for (const Case& c : kCases) Check(c.document, c.expression);
}

// The real documents of the corpus, read without their indentation as libxml2 drops it.
TEST(CompanionQueryOracle, AgreesOnTheCorpus) {
  const char* const kFiles[] = {"iso_639-3.xml", "base.xml", "freedesktop.org.xml"};
  // Each node of a node-set costs another evaluation of its path unless the text contains xmlns=,
  // so the large sets are sampled: position() < 40 keeps 39 elements, and position() mod 97 = 1
  // takes attributes 1, 98, 195 and so on.
  const char* const kExpressions[] = {
      // libxml2 counts the comments of the DTD among the document's: below the root, both
      // models hold the same nodes.
      "count(//*)",
      "count(/*//node())",
      "count(//@*)",
      "count(//text())",
      "count(/*//comment())",
      "string-length(string(/))",
      "(//*)[position() < 40]",
      "//*[last()][position() < 3]",
      "(//@*)[position() mod 97 = 1]",
      "(//*[@*][1])[position() < 30]/@*",
  };
  xmlSetGenericErrorFunc(nullptr, Silence);
  TEVLightXmlLoadOptions options;
  // Needed to match XML_PARSE_NOBLANKS, or the text node counts would differ. The short documents
  // above have no blank text between elements and do without it.
  options.dropIndentation = true;
  int documents = 0;
  for (const char* file : kFiles) {
    std::string text;
    // A file that cannot be opened leaves the text empty and is passed over below, so a partial
    // corpus still tests what it has.
    if (FILE* in = fopen((std::string(TEVLIGHTXML_CORPUS_DIR) + "/" + file).c_str(), "rb")) {
      char buffer[65536];
      for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
      fclose(in);
    }
    if (text.empty())
      continue;
    ++documents;
    // Names the file rather than tracing its text, as the test of the short documents does.
    SCOPED_TRACE(file);
    for (const char* expression : kExpressions) Check(text, expression, options);
  }
  if (documents == 0)
    GTEST_SKIP() << "no corpus at " << TEVLIGHTXML_CORPUS_DIR;
}

}  // namespace
