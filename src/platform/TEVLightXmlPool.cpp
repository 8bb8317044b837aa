#include "platform/TEVLightXmlPool.h"

namespace TEVLightXmlInternal {

namespace {

// Far above any number of objects, and still far from the limit of the count.
const int64_t kCarvingBias = int64_t{1} << 60;

// Blocks grow from the first size to the largest, so that a small document's tree takes little
// more room than it needs and a large one few blocks. The largest stays below the size at which
// the C library maps memory of its own for each request, which would cost page faults in every
// parse.
const size_t kFirstBlock = 4096;
const size_t kLargestBlock = 64 * 1024 - 64;
static_assert(kLargestBlock >= sizeof(TEVLightXmlPoolBlock) + kTEVLightXmlLargestCarved,
              "the largest block takes the largest object");

// The first block of a pool told the size of its tree: room for it, in whole steps of the
// smallest, up to the usual first size.
const size_t kSmallestBlock = 512;

void ReleaseFromBlock(TEVLightXmlPoolBlock* block, int64_t count) noexcept {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    block->~TEVLightXmlPoolBlock();
    ::operator delete(block);
  }
}

}  // namespace

size_t TEVLightXmlPool::FirstBlockFor(size_t treeBytes) noexcept {
  const size_t wanted = treeBytes + sizeof(TEVLightXmlPoolBlock);
  if (wanted >= kFirstBlock)
    return kFirstBlock;
  return (wanted + kSmallestBlock - 1) / kSmallestBlock * kSmallestBlock;
}

void TEVLightXmlPool::NewBlock(size_t size) {
  const size_t first = m_firstBlock != 0 ? m_firstBlock : kFirstBlock;
  size_t blockSize = m_blockSize == 0 ? first : m_blockSize * 2;
  // A small first block may be too small for the object asked for; the largest never is.
  while (blockSize < sizeof(TEVLightXmlPoolBlock) + size) blockSize *= 2;
  if (blockSize > kLargestBlock)
    blockSize = kLargestBlock;
  // The new block is made before the old one is handed over, so that a failure leaves the pool
  // as it was.
  void* memory = ::operator new(blockSize);
  Retire();
  m_block = new (memory) TEVLightXmlPoolBlock;
  m_block->live.store(kCarvingBias, std::memory_order_relaxed);
  m_block->size = blockSize;
  m_blockSize = blockSize;
  m_next = static_cast<char*>(memory) + sizeof(TEVLightXmlPoolBlock);
  m_end = static_cast<char*>(memory) + blockSize;
  m_carved = 0;
}

void TEVLightXmlPool::Retire() noexcept {
  if (m_block == nullptr)
    return;
  ReleaseFromBlock(m_block, kCarvingBias - m_carved);
  m_block = nullptr;
  m_next = nullptr;
  m_end = nullptr;
  m_carved = 0;
}

void TEVLightXmlReleaseCarved(void* object, uint32_t offset) noexcept {
  ReleaseFromBlock(TEVLightXmlBlockOf(object, offset), 1);
}

void TEVLightXmlReleaseBatch::FreeObject(void* object) noexcept {
  TEVLightXmlObjectHeader* header = static_cast<TEVLightXmlObjectHeader*>(object) - 1;
  if (header->offset == kTEVLightXmlNotCarved) {
    ::operator delete(header);
  } else {
    ReleaseCarved(header, header->offset);
  }
}

void TEVLightXmlReleaseBatch::Flush() noexcept {
  if (m_block != nullptr)
    ReleaseFromBlock(m_block, m_count);
  m_block = nullptr;
  m_count = 0;
}

void TEVLightXmlFreeObject(void* object) noexcept {
  TEVLightXmlObjectHeader* header = static_cast<TEVLightXmlObjectHeader*>(object) - 1;
  if (header->offset == kTEVLightXmlNotCarved) {
    ::operator delete(header);
  } else {
    TEVLightXmlReleaseCarved(header, header->offset);
  }
}
}  // namespace TEVLightXmlInternal
