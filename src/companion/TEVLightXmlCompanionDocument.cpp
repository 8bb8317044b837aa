// The document's hold on what the XML reader read around its tree, kept here so that the
// companion's header needs neither the reader's header nor <memory>.
#include <atomic>
#include <utility>

#include "TEVLightXmlCompanionNodes.h"
#include "TEVLightXmlReader.h"

// One read result shared by every copy of a document; the count starts at 1 for the document that
// creates it.
struct TEVLightXmlDocument::Read {
  explicit Read(TEVLightXmlReadResult readResult) : result(std::move(readResult)) {}
  // Copies on several threads may let go of it at once, as they could of a shared_ptr.
  std::atomic<long> copies{1};
  TEVLightXmlReadResult result;
};

TEVLightXmlDocument::TEVLightXmlDocument(const TEVLightXmlElement& root, TEVLightXmlReadResult read)
    : m_root(root), m_read(new Read(std::move(read))) {}

TEVLightXmlDocument::TEVLightXmlDocument(const TEVLightXmlDocument& other) noexcept
    : m_root(other.m_root), m_read(other.m_read) {
  // Relaxed order is enough: other holds a reference throughout, so the count cannot reach zero
  // meanwhile.
  if (m_read != nullptr)
    m_read->copies.fetch_add(1, std::memory_order_relaxed);
}

TEVLightXmlDocument& TEVLightXmlDocument::operator=(const TEVLightXmlDocument& other) {
  // Taking the new reference before dropping the old keeps self-assignment sound: a sole owner
  // goes from 1 to 2 and back to 1, and nothing is deleted.
  if (other.m_read != nullptr)
    other.m_read->copies.fetch_add(1, std::memory_order_relaxed);
  if (m_read != nullptr && m_read->copies.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete m_read;
  m_read = other.m_read;
  m_root = other.m_root;
  return *this;
}

TEVLightXmlDocument::TEVLightXmlDocument(TEVLightXmlDocument&& other) noexcept
    : m_root(other.m_root), m_read(other.m_read) {
  // The reference changes hands without touching the count; the source must forget it, or its
  // destructor would drop it a second time.
  other.m_read = nullptr;
}

TEVLightXmlDocument& TEVLightXmlDocument::operator=(TEVLightXmlDocument&& other) {
  // No reference is taken first here, so without this test a self-move could delete the very
  // result it is about to keep.
  if (this != &other) {
    if (m_read != nullptr && m_read->copies.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete m_read;
    m_read = other.m_read;
    other.m_read = nullptr;
    m_root = other.m_root;
  }
  return *this;
}

TEVLightXmlDocument::~TEVLightXmlDocument() {
  // Whoever brings the count from 1 to 0 deletes; acquire-release order makes the other threads'
  // earlier use of the result finish before that.
  if (m_read != nullptr && m_read->copies.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete m_read;
}

const TEVLightXmlDocumentInfo& TEVLightXmlDocument::Info() const noexcept {
  static const TEVLightXmlDocumentInfo kNone;
  return m_read != nullptr ? m_read->result.info : kNone;
}

// A document without a read result, such as one moved from, gets an empty one to write to.
// Otherwise the info is shared: a change shows in every copy holding the same result.
TEVLightXmlDocumentInfo& TEVLightXmlDocument::Info() {
  if (m_read == nullptr)
    m_read = new Read(TEVLightXmlReadResult());
  return m_read->result.info;
}

TEVLightXmlPosition TEVLightXmlDocument::PositionOf(const TEVLightXmlNode& node) const {
  return m_read != nullptr && !node.IsEmpty() ? m_read->result.PositionOf(node.Element())
                                              : TEVLightXmlPosition();
}
