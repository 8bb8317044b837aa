/*
 * Fits the XML libraries this build has, and three plain byte loops, behind the one runner
 * interface, so that a harness can drive them alike. A table at the end pairs a name and a kind
 * with a factory, and a caller gets a fresh runner from it. The runner keeps its state between
 * calls: Parse leaves a tree in it, the write methods read that tree, ReleaseOutput drops the text
 * they made and Release drops the tree. Writing therefore belongs between a successful Parse and
 * Release. Macros set at build time choose which libraries take part.
 */
#include "bench/BenchRunners.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#ifndef TEVLIGHTXML_BENCH_PEERS_ONLY
#  include "TEVLightXmlElement.h"
#  include "TEVLightXmlParser.h"
#  include "TEVLightXmlStreams.h"
#  include "support/TestStreams.h"
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_PUGIXML
#  include <pugixml.hpp>
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_TINYXML2
#  include <tinyxml2.h>
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_RAPIDXML
#  include <rapidxml/rapidxml.hpp>
#  include <rapidxml/rapidxml_print.hpp>
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_LIBXML2
#  include <libxml/parser.h>
#  include <libxml/tree.h>
#  include <libxml/xmlsave.h>
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_XERCES
#  include <xercesc/dom/DOMDocument.hpp>
#  include <xercesc/framework/MemBufInputSource.hpp>
#  include <xercesc/parsers/XercesDOMParser.hpp>
#  include <xercesc/sax/ErrorHandler.hpp>
#  include <xercesc/sax/SAXParseException.hpp>
#  include <xercesc/util/PlatformUtils.hpp>
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_EXPAT
#  include <expat.h>
#endif

// Read once for each string sink, at the moment the sink is built, so a change affects later
// writes and not a string that already exists.
size_t g_tevLightXmlBenchStringReserve = 0;

namespace {

// A fresh std::string for a write, with the room --string-reserve asks for.
std::string NewOutputString() {
  std::string text;
  // At 0 the reserve is skipped and the string grows from whatever capacity it starts with.
  if (g_tevLightXmlBenchStringReserve > 0)
    text.reserve(g_tevLightXmlBenchStringReserve);
  return text;
}

// Results land here so that the compiler cannot drop a baseline's work.
volatile size_t g_sink = 0;

// Turns a runner type into a plain function pointer with the signature the table wants. Each call
// makes a new runner, and the caller owns it.
template <typename Runner>
std::unique_ptr<TEVLightXmlBenchRunner> Make() {
  return std::make_unique<Runner>();
}

#ifndef TEVLIGHTXML_BENCH_PEERS_ONLY

// Appends what it is given to a growing std::string, as the peers' string writers do.
class StringStream : public TEVLightXmlOutputStream {
 public:
  int Open() override { return 1; }
  // Returning the full length reports that the whole piece was taken. The length is passed to
  // append, so zero bytes inside the data are kept.
  int Write(unsigned char* buffer, int length) override {
    m_text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    return length;
  }
  int Close() override { return 1; }
  // The initializer runs for each new stream, so the reserve happens inside WriteMemory and
  // belongs to the time measured there.
  std::string m_text = NewOutputString();
};

// The parser and the root element are plain members that live as long as the runner. Parse fills
// the same root again and Release resets it, where the peers with a tree drop their document
// object.
class OursRunner : public TEVLightXmlBenchRunner {
 public:
  Kind GetKind() const override { return kOurs; }
  bool Parse(const unsigned char* bytes, size_t size) override {
    TEVLightXmlInputStreamBuffer stream(bytes, static_cast<int>(size));
    // Exactly 1 means success here and in the write methods; any other result is a failure.
    return m_parser.Parse(stream, m_root) == 1;
  }
  void Release() override { m_root.Reset(); }
  long long CountTreeElements() override {
    // A root with neither a name nor children is taken as no tree at all, so the count after
    // Release is 0 and not 1.
    if (m_root.GetName().GetLengthInChar() == 0 && !m_root.GetChildren())
      return 0;
    // Walked with a stack of our own: the corpus is shallow, the big document is not deep
    // either, but the walk must not depend on that.
    long long count = 1;
    // Each entry holds an element and the position of its next child to visit. For a root with
    // children a and b, where a holds c, the count goes 1 for the root, 2 for a, 3 for c and 4 for
    // b.
    std::vector<std::pair<const TEVLightXmlElementItf*, void*>> stack;
    stack.emplace_back(&m_root, m_root.GetChildren());
    while (!stack.empty()) {
      if (!stack.back().second) {
        stack.pop_back();
        continue;
      }
      // GetChild has to move the stored position on to the next sibling, as nothing else in the
      // loop does; the entry is popped once that position is null. The reference is to the element
      // itself, so it stays good when emplace_back moves the stack's storage.
      const TEVLightXmlElementItf& child = stack.back().first->GetChild(stack.back().second);
      ++count;
      stack.emplace_back(&child, child.GetChildren());
    }
    return count;
  }
  bool CanWrite() const override { return true; }
  size_t WriteCounting() override {
    CountingStream stream;
    if (m_parser.GetXml(m_root, stream) != 1)
      return 0;
    return stream.m_count;
  }
  // Into a growing std::string, as pugixml's and RapidXML's writes below.
  bool WriteMemory() override {
    m_string = std::make_unique<StringStream>();
    return m_parser.GetXml(m_root, *m_string) == 1;
  }
  // Into the library's memory stream and out of it as one block.
  bool WriteMemoryStream() override {
    // The stream is kept as a member beside the block taken from it, so both stay allocated until
    // ReleaseOutput and can be measured or dropped outside the timed call.
    m_output = std::make_unique<TEVLightXmlOutputStreamBuffer>();
    int length = 0;
    return m_parser.GetXml(m_root, *m_output) == 1 && m_output->GetBuffer(m_block, length) == 1;
  }
  void ReleaseOutput() override {
    m_string.reset();
    m_output.reset();
    // GetBuffer's block is given back with free, not delete. Setting the pointer to null
    // afterwards lets ReleaseOutput run again, or run after a plain WriteMemory, without harm.
    free(m_block);
    m_block = nullptr;
  }
  bool EditHeavily(long rounds) override {
    // Both strings are built before the loop, so their construction is not repeated in each round.
    const TEVUnicodeString attribute("edited-attribute");
    const TEVUnicodeString value("a value long enough for a block of its own");
    for (long round = 0; round < rounds; ++round) {
      void* position = m_root.GetChildren();
      // A root without children has nothing to take out, so the edit reports failure instead of
      // counting empty rounds.
      if (position == nullptr)
        return false;
      TEVLightXmlElement first;
      // GetChild is typed by the interface, so this cast holds only while the children of the tree
      // really are TEVLightXmlElement objects.
      first = static_cast<TEVLightXmlElement&>(m_root.GetChild(position));
      m_root.RemoveChild(first);
      TEVLightXmlElement built;
      // The name comes from the local element after its child has left the root, so first has to
      // stay in scope until the new child is built.
      built.SetName(first.GetName());
      built.SetValue(value);
      built.SetAttributeValue(attribute, first.GetName());
      m_root.AddChild(built);
      // Unless the document brings this attribute itself, the first round finds none to remove;
      // later rounds remove the one that the line below set in the round before.
      m_root.RemoveAttribute(attribute);
      m_root.SetAttributeValue(attribute, value);
    }
    return true;
  }

 private:
  TEVLightXmlParser m_parser;
  TEVLightXmlElement m_root;
  std::unique_ptr<StringStream> m_string;
  std::unique_ptr<TEVLightXmlOutputStreamBuffer> m_output;
  unsigned char* m_block = nullptr;
};

#endif  // TEVLIGHTXML_BENCH_PEERS_ONLY

#ifdef TEVLIGHTXML_BENCH_HAVE_PUGIXML

class PugiCountingWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    (void)data;
    // pugixml hands its output over in pieces, so the total is a sum over many calls.
    m_count += size;
  }
  size_t m_count = 0;
};

// Collects the same pieces as text. The string is built together with the writer, so it takes part
// in the reserve setting.
class PugiStringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    m_text.append(static_cast<const char*>(data), size);
  }
  std::string m_text = NewOutputString();
};

// kOptions are pugixml's parse flags. kWrites changes just the answer of CanWrite, so a second set
// of flags can be listed for parsing without offering its writes as well.
template <unsigned int kOptions, bool kWrites>
class PugixmlRunner : public TEVLightXmlBenchRunner {
 public:
  Kind GetKind() const override { return kPeer; }
  bool Parse(const unsigned char* bytes, size_t size) override {
    // A new document for each parse, which also drops the tree of the one before. load_buffer
    // works on its own copy, so the input is left unchanged and need not outlive the call.
    m_document = std::make_unique<pugi::xml_document>();
    return static_cast<bool>(m_document->load_buffer(bytes, size, kOptions));
  }
  void Release() override { m_document.reset(); }
  bool CanWrite() const override { return kWrites; }
  // Raw: like ours, no white space between tags.
  size_t WriteCounting() override {
    PugiCountingWriter writer;
    m_document->save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.m_count;
  }
  bool WriteMemory() override {
    m_output = std::make_unique<PugiStringWriter>();
    m_document->save(*m_output, "", pugi::format_raw, pugi::encoding_utf8);
    // save returns nothing, so text in the writer is the sign of success.
    return !m_output->m_text.empty();
  }
  void ReleaseOutput() override { m_output.reset(); }

 private:
  std::unique_ptr<pugi::xml_document> m_document;
  std::unique_ptr<PugiStringWriter> m_output;
};

#endif  // TEVLIGHTXML_BENCH_HAVE_PUGIXML

#ifdef TEVLIGHTXML_BENCH_HAVE_TINYXML2

// Replaces the three functions through which XMLPrinter puts out text, so that nothing is stored
// and the formatting work remains.
class TinyCountingPrinter : public tinyxml2::XMLPrinter {
 public:
  // No file, and compact mode: no line breaks or indentation, to match the raw output of the other
  // writers.
  TinyCountingPrinter() : tinyxml2::XMLPrinter(nullptr, true) {}
  size_t m_count = 0;

 protected:
  void Write(const char* data, size_t size) override {
    (void)data;
    m_count += size;
  }
  void Putc(char) override { ++m_count; }
  void Print(const char* format, ...) override {
    va_list arguments;
    va_start(arguments, format);
    // With a null buffer of size 0, vsnprintf writes nothing and returns the length the text would
    // have. A negative result means a formatting error and must not reach the unsigned sum.
    int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0)
      m_count += static_cast<size_t>(length);
  }
};

class Tinyxml2Runner : public TEVLightXmlBenchRunner {
 public:
  Kind GetKind() const override { return kPeer; }
  bool Parse(const unsigned char* bytes, size_t size) override {
    m_document = std::make_unique<tinyxml2::XMLDocument>();
    // The size is passed along, so the input needs no terminating zero.
    return m_document->Parse(reinterpret_cast<const char*>(bytes), size) == tinyxml2::XML_SUCCESS;
  }
  void Release() override { m_document.reset(); }
  bool CanWrite() const override { return true; }
  size_t WriteCounting() override {
    TinyCountingPrinter printer;
    m_document->Print(&printer);
    return printer.m_count;
  }
  bool WriteMemory() override {
    m_output = std::make_unique<tinyxml2::XMLPrinter>(nullptr, true);
    m_document->Print(m_output.get());
    // CStrSize includes the terminating zero, so an empty output has size 1 and real text has
    // more.
    return m_output->CStrSize() > 1;
  }
  void ReleaseOutput() override { m_output.reset(); }

 private:
  std::unique_ptr<tinyxml2::XMLDocument> m_document;
  std::unique_ptr<tinyxml2::XMLPrinter> m_output;
};

#endif  // TEVLIGHTXML_BENCH_HAVE_TINYXML2

#ifdef TEVLIGHTXML_BENCH_HAVE_RAPIDXML

// An output iterator that counts characters. Assigning through it adds one, while dereferencing
// and incrementing do nothing, so printing "<a/>" adds 4.
struct CountingIterator {
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = ptrdiff_t;
  using pointer = void;
  using reference = void;
  // A pointer, because print takes the iterator by value and works on copies: they must all add to
  // the one total that the caller reads.
  size_t* m_count;
  CountingIterator& operator*() { return *this; }
  CountingIterator& operator=(char) {
    ++*m_count;
    return *this;
  }
  CountingIterator& operator++() { return *this; }
  CountingIterator operator++(int) { return *this; }
};

// Parses in place, so each parse gets a fresh copy of the input; the tree points into it,
// which is why the copy counts as tree heap.
class RapidxmlRunner : public TEVLightXmlBenchRunner {
 public:
  // The copy is a raw malloc block, so the destructor has to free it.
  ~RapidxmlRunner() override { Release(); }
  Kind GetKind() const override { return kPeer; }
  void PrepareParse(const unsigned char* bytes, size_t size) override {
    // One byte more than the input, for the zero set below: RapidXML's parse gets no length and
    // stops at that zero. Each call takes a new block, so Release belongs between two calls.
    m_copy = static_cast<char*>(malloc(size + 1));
    memcpy(m_copy, bytes, size);
    m_copy[size] = 0;
  }
  bool Parse(const unsigned char* bytes, size_t size) override {
    (void)bytes;
    (void)size;
    m_document = std::make_unique<rapidxml::xml_document<>>();
    try {
      // The input parameters are ignored in favour of the copy, so PrepareParse must have run with
      // the same document. Parsing alters the copy, which makes it unfit for a second parse.
      m_document->parse<0>(m_copy);
    } catch (const rapidxml::parse_error&) {
      return false;
    }
    return true;
  }
  void Release() override {
    // The document goes before the copy, since its nodes point into that block.
    m_document.reset();
    free(m_copy);
    m_copy = nullptr;
  }
  bool CanWrite() const override { return true; }
  size_t WriteCounting() override {
    size_t count = 0;
    rapidxml::print(CountingIterator{&count}, *m_document, rapidxml::print_no_indenting);
    return count;
  }
  bool WriteMemory() override {
    m_output = std::make_unique<std::string>(NewOutputString());
    rapidxml::print(std::back_inserter(*m_output), *m_document, rapidxml::print_no_indenting);
    return !m_output->empty();
  }
  void ReleaseOutput() override { m_output.reset(); }

 private:
  char* m_copy = nullptr;
  std::unique_ptr<rapidxml::xml_document<>> m_document;
  std::unique_ptr<std::string> m_output;
};

#endif  // TEVLIGHTXML_BENCH_HAVE_RAPIDXML

#ifdef TEVLIGHTXML_BENCH_HAVE_LIBXML2

// Stands in for libxml2's default handler, which prints to stderr, so that a rejected document
// costs no terminal output.
void IgnoreLibxml2Error(void*, const char*, ...) {}

// The context is the size_t handed to xmlSaveToIO. Returning the full length tells libxml2 that
// the piece was written; a negative value would signal an error.
int CountLibxml2Bytes(void* context, const char*, int length) {
  *static_cast<size_t*>(context) += static_cast<size_t>(length);
  return length;
}

// There is nothing to close, as the counter belongs to the caller; 0 reports success.
int CloseLibxml2Sink(void*) { return 0; }

class Libxml2Runner : public TEVLightXmlBenchRunner {
 public:
  Libxml2Runner() {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, IgnoreLibxml2Error);
  }
  // Both members are raw pointers into libxml2's memory, so they are given back by hand; either
  // may already be null.
  ~Libxml2Runner() override {
    ReleaseOutput();
    Release();
  }
  Kind GetKind() const override { return kPeer; }
  bool Parse(const unsigned char* bytes, size_t size) override {
    // No base address, no forced encoding and default options: libxml2 finds the encoding from the
    // document. The size has to fit an int.
    m_document = xmlReadMemory(reinterpret_cast<const char*>(bytes), static_cast<int>(size),
                               nullptr, nullptr, 0);
    return m_document != nullptr;
  }
  void Release() override {
    if (m_document)
      xmlFreeDoc(m_document);
    m_document = nullptr;
  }
  bool CanWrite() const override { return true; }
  size_t WriteCounting() override {
    size_t count = 0;
    xmlSaveCtxtPtr save = xmlSaveToIO(CountLibxml2Bytes, CloseLibxml2Sink, &count, "UTF-8", 0);
    if (!save)
      return 0;
    xmlSaveDoc(save, m_document);
    // Closing flushes what the save context still buffers, so the count is complete only after
    // this call.
    xmlSaveClose(save);
    return count;
  }
  bool WriteMemory() override {
    int size = 0;
    // The block comes from libxml2's own allocator, which is why ReleaseOutput uses xmlFree and
    // not free.
    xmlDocDumpMemory(m_document, &m_output, &size);
    return m_output != nullptr && size > 0;
  }
  void ReleaseOutput() override {
    if (m_output)
      xmlFree(m_output);
    m_output = nullptr;
  }

 private:
  xmlDocPtr m_document = nullptr;
  xmlChar* m_output = nullptr;
};

#endif  // TEVLIGHTXML_BENCH_HAVE_LIBXML2

#ifdef TEVLIGHTXML_BENCH_HAVE_XERCES

// Notes a fatal error in a flag instead of throwing, so the parser returns normally and Parse
// looks at the flag afterwards.
class XercesErrors : public xercesc::ErrorHandler {
 public:
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException&) override {}
  void fatalError(const xercesc::SAXParseException&) override { m_failed = true; }
  void resetErrors() override { m_failed = false; }
  bool m_failed = false;
};

// A parser per document, as a caller reading one document would use it; the document is
// adopted so that what the tree holds is measured without the parser.
class XercesRunner : public TEVLightXmlBenchRunner {
 public:
  XercesRunner() { xercesc::XMLPlatformUtils::Initialize(); }
  ~XercesRunner() override {
    // The tree must go before Terminate, which takes down the memory manager that Xerces allocated
    // it from. Initialize and Terminate are counted by the library, so each runner contributes one
    // pair.
    Release();
    xercesc::XMLPlatformUtils::Terminate();
  }
  Kind GetKind() const override { return kPeer; }
  bool Parse(const unsigned char* bytes, size_t size) override {
    // Declared before the parser so that it is destroyed after it, because the parser keeps a
    // pointer to this handler.
    XercesErrors errors;
    std::unique_ptr<xercesc::XercesDOMParser> parser(new xercesc::XercesDOMParser());
    // Validation, namespaces, schemas and external DTDs are switched off, which leaves the plain
    // reading of the document to be timed.
    parser->setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    parser->setDoNamespaces(false);
    parser->setDoSchema(false);
    parser->setLoadExternalDTD(false);
    parser->setErrorHandler(&errors);
    // The last argument says that the source does not adopt the buffer, so the bytes stay the
    // caller's.
    xercesc::MemBufInputSource source(bytes, size, "bench", false);
    try {
      parser->parse(source);
    } catch (...) {
      return false;
    }
    if (errors.m_failed || parser->getErrorCount() > 0)
      return false;
    // Without this the tree would be destroyed with the parser at the end of the call. From here
    // the runner owns it and gives it back through release.
    m_document = parser->adoptDocument();
    return m_document != nullptr;
  }
  void Release() override {
    if (m_document)
      m_document->release();
    m_document = nullptr;
  }

 private:
  xercesc::DOMDocument* m_document = nullptr;
};

#endif  // TEVLIGHTXML_BENCH_HAVE_XERCES

#ifdef TEVLIGHTXML_BENCH_HAVE_EXPAT

void XMLCALL CountExpatElement(void* count, const XML_Char*, const XML_Char**) {
  ++*static_cast<long long*>(count);
}

// A lower bound: tokenising and decoding with no tree at all.
class ExpatRunner : public TEVLightXmlBenchRunner {
 public:
  Kind GetKind() const override { return kSax; }
  bool Parse(const unsigned char* bytes, size_t size) override {
    // A new parser for each document, with no forced encoding, so expat goes by the document
    // itself.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
      return false;
    m_elements = 0;
    XML_SetUserData(parser, &m_elements);
    XML_SetStartElementHandler(parser, CountExpatElement);
    // The final 1 marks this as the last piece of input, so a document that stops before its root
    // is closed is an error.
    bool ok = XML_Parse(parser, reinterpret_cast<const char*>(bytes), static_cast<int>(size), 1) ==
              XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
  }

 private:
  long long m_elements = 0;
};

#endif  // TEVLIGHTXML_BENCH_HAVE_EXPAT

// Scratch space that stays allocated between parses, so the baselines measure the work on the
// bytes rather than page faults.
template <typename Unit>
void Reserve(std::vector<Unit>& scratch, size_t size) {
  // Grows but does not shrink: asking for 100 after 500 keeps the 500. assign writes to each
  // element, so the pages are touched before the timed part; old contents are not preserved.
  if (scratch.size() < size)
    scratch.assign(size, Unit());
}

// The copy lands at the source's offset modulo 64: with the two 16 bytes apart, memcpy of a few
// hundred kilobytes takes a slow path on some processors and runs at a twentieth of the speed.
class MemcpyRunner : public TEVLightXmlBenchRunner {
 public:
  Kind GetKind() const override { return kBaseline; }
  // The offset in Parse is at most 63, so 64 spare bytes are enough for the shifted copy.
  void PrepareParse(const unsigned char*, size_t size) override { Reserve(m_copy, size + 64); }
  bool Parse(const unsigned char* bytes, size_t size) override {
    // Unsigned subtraction wraps, so the mask works whichever address is higher. A source at 16
    // modulo 64 and scratch at 48 give an offset of 32, and 48 + 32 = 80 is again 16 modulo 64.
    uintptr_t offset =
        (reinterpret_cast<uintptr_t>(bytes) - reinterpret_cast<uintptr_t>(m_copy.data())) & 63;
    unsigned char* destination = m_copy.data() + offset;
    memcpy(destination, bytes, size);
    // Reading one copied byte makes the copy's result matter. With size 0 it reads the spare room,
    // which is still inside the vector.
    g_sink = g_sink + destination[size / 2];
    return true;
  }

 private:
  std::vector<unsigned char> m_copy;
};

// Finds each '<' with memchr and does nothing else with the bytes, so "<a></a>" counts 2.
class ScanRunner : public TEVLightXmlBenchRunner {
 public:
  Kind GetKind() const override { return kBaseline; }
  bool Parse(const unsigned char* bytes, size_t size) override {
    size_t count = 0;
    const unsigned char* at = bytes;
    const unsigned char* end = bytes + size;
    while (at < end) {
      const void* hit = memchr(at, '<', static_cast<size_t>(end - at));
      if (!hit)
        break;
      ++count;
      at = static_cast<const unsigned char*>(hit) + 1;
    }
    g_sink = g_sink + count;
    return true;
  }
};

// A plain loop without a fast path: the floor for any decoder that produces UTF-16 unit by
// unit.
class Utf16Runner : public TEVLightXmlBenchRunner {
 public:
  Kind GetKind() const override { return kBaseline; }
  // One unit per input byte is enough, since each branch below writes one unit and moves on by at
  // least one byte.
  void PrepareParse(const unsigned char*, size_t size) override { Reserve(m_units, size); }
  bool Parse(const unsigned char* bytes, size_t size) override {
    char16_t* out = m_units.data();
    size_t i = 0;
    while (i < size) {
      // The lead byte alone chooses the length, and continuation bytes are masked without a check.
      // C3 A9 becomes 0xC0 | 0x29 = 0xE9, and E2 82 AC becomes 0x2000 | 0x80 | 0x2C = 0x20AC.
      unsigned int c = bytes[i];
      if (c < 0x80) {
        *out++ = static_cast<char16_t>(c);
        i += 1;
      } else if (c < 0xE0) {
        // A sequence cut off by the end of the input stops the loop, so no byte past size is read.
        if (i + 1 >= size)
          break;
        *out++ = static_cast<char16_t>(((c & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
        i += 2;
      } else if (c < 0xF0) {
        if (i + 2 >= size)
          break;
        *out++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) |
                                       (bytes[i + 2] & 0x3F));
        i += 3;
      } else {
        *out++ = u'?';
        // A four-byte sequence becomes a single '?' and not a surrogate pair. Its other bytes are
        // not read, so i may pass size here, which simply ends the loop.
        i += 4;
      }
    }
    g_sink = g_sink + static_cast<size_t>(out - m_units.data());
    return true;
  }

 private:
  std::vector<char16_t> m_units;
};

}  // namespace

const std::vector<TEVLightXmlBenchRunnerType>& TEVLightXmlBenchRunnerTypes() {
  using Runner = TEVLightXmlBenchRunner;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The kind is repeated beside the factory so that a caller can choose runners without
  // making them. The baselines depend on no macro, so the list is not empty in any build.
  static const std::vector<TEVLightXmlBenchRunnerType> types = {
#ifndef TEVLIGHTXML_BENCH_PEERS_ONLY
      {"TEVLightXml", Runner::kOurs, Make<OursRunner>},
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_PUGIXML
      {"pugixml", Runner::kPeer, Make<PugixmlRunner<pugi::parse_default, true>>},
      {"pugixml minimal", Runner::kPeer, Make<PugixmlRunner<pugi::parse_minimal, false>>},
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_TINYXML2
      {"tinyxml2", Runner::kPeer, Make<Tinyxml2Runner>},
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_RAPIDXML
      {"RapidXML", Runner::kPeer, Make<RapidxmlRunner>},
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_LIBXML2
      {"libxml2", Runner::kPeer, Make<Libxml2Runner>},
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_XERCES
      {"Xerces-C", Runner::kPeer, Make<XercesRunner>},
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_EXPAT
      {"expat (SAX)", Runner::kSax, Make<ExpatRunner>},
#endif
      {"memcpy", Runner::kBaseline, Make<MemcpyRunner>},
      {"memchr '<'", Runner::kBaseline, Make<ScanRunner>},
      {"UTF-8 to UTF-16 loop", Runner::kBaseline, Make<Utf16Runner>},
  };
  return types;
}
