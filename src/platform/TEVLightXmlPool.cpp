#include "platform/TEVLightXmlPool.h"

namespace {

// Far above any number of objects, and still far from the limit of the count.
const int64_t kCarvingBias = int64_t{1} << 60;

// Blocks grow from the first size to the largest, so that a small document's tree takes little
// more room than it needs. The largest is small enough that the unused end of a tree's last
// block stays small beside the tree (it counts as the tree's memory), and far below the size
// at which the C library maps memory of its own for each request, which would cost page faults
// in every parse; larger blocks measured no faster.
const size_t kFirstBlock = 4096;
const size_t kLargestBlock = 16 * 1024 - 64;

inline size_t RoundUp(size_t size) { return (size + 7) & ~size_t{7}; }

void ReleaseFromBlock(TEVLightXmlPoolBlock* block, int64_t count) noexcept {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    const bool aligned = block->aligned;
    block->~TEVLightXmlPoolBlock();
    if (aligned) {
      ::operator delete (block, std::align_val_t{kTEVLightXmlAlignedBlock});
    } else {
      ::operator delete(block);
    }
  }
}

// A block at memory, holding the pool's bias.
TEVLightXmlPoolBlock* StartBlock(void* memory, bool aligned) {
  TEVLightXmlPoolBlock* block = new (memory) TEVLightXmlPoolBlock;
  block->live.store(kCarvingBias, std::memory_order_relaxed);
  block->aligned = aligned;
  return block;
}

}  // namespace

void TEVLightXmlPool::NewBlock() {
  size_t blockSize = m_blockSize == 0                   ? kFirstBlock
                     : m_blockSize * 2 <= kLargestBlock ? m_blockSize * 2
                                                        : kLargestBlock;
  // The new block is made before the old one is handed over, so that a failure leaves the pool
  // as it was.
  void* memory = ::operator new(blockSize);
  Retire(m_block, m_carved);
  m_block = StartBlock(memory, false);
  m_blockSize = blockSize;
  m_next = static_cast<char*>(memory) + RoundUp(sizeof(TEVLightXmlPoolBlock));
  m_end = static_cast<char*>(memory) + blockSize;
}

void TEVLightXmlPool::NewAlignedBlock() {
  void* memory =
      ::operator new (kTEVLightXmlAlignedBlock, std::align_val_t{kTEVLightXmlAlignedBlock});
  Retire(m_alignedBlock, m_alignedCarved);
  m_alignedBlock = StartBlock(memory, true);
  m_alignedNext = static_cast<char*>(memory) + RoundUp(sizeof(TEVLightXmlPoolBlock));
  m_alignedEnd = static_cast<char*>(memory) + kTEVLightXmlAlignedBlock;
}

void TEVLightXmlPool::Retire(TEVLightXmlPoolBlock*& block, int64_t& carved) noexcept {
  if (block == nullptr)
    return;
  ReleaseFromBlock(block, kCarvingBias - carved);
  block = nullptr;
  carved = 0;
}

void TEVLightXmlReleaseAligned(void* object) noexcept {
  ReleaseFromBlock(TEVLightXmlAlignedBlockOf(object), 1);
}

void TEVLightXmlReleaseCarved(void* object, uint32_t offset) noexcept {
  ReleaseFromBlock(
      reinterpret_cast<TEVLightXmlPoolBlock*>(static_cast<char*>(object) - size_t{offset} * 8), 1);
}

void TEVLightXmlReleaseBatch::FreeObject(void* object) noexcept {
  TEVLightXmlObjectHeader* header = static_cast<TEVLightXmlObjectHeader*>(object) - 1;
  if (header->offset == kTEVLightXmlNotCarved) {
    ::operator delete(header);
  } else {
    ReleaseCarved(header, static_cast<uint32_t>(header->offset));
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
    TEVLightXmlReleaseCarved(header, static_cast<uint32_t>(header->offset));
  }
}
