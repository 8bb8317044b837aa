#ifndef TEVLIGHTXML_PLATFORM_POOL_H
#define TEVLIGHTXML_PLATFORM_POOL_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <new>

namespace TEVLightXmlInternal {

// Memory for the many small objects a parse makes: element records, child and attribute
// entries, string buffers. Allocating each of them on its own costs more than building it, so a
// parse carves them out of blocks instead, one after the other.
//
// A block goes back to operator delete when the last object carved out of it is freed, whatever
// thread frees it: its count of live objects is atomic, so two subtrees of one document may be
// released on two threads at once. Carving is not atomic and needs no lock: one pool belongs to
// one parse on one thread, and it counts what it carved in a plain integer that it adds to the
// block only when it is done with the block. Until then the block holds a large bias of its
// own, so that objects freed early never bring the count to 0 while the pool still carves.
//
// An object carved out of a block finds its block in one way whatever it is: by its distance
// from the block's start (TEVLightXmlBlockOf), which it keeps in a spare field of its own
// (records and string buffers have one), in a word in front of it (entries, which have none;
// see TEVLightXmlAllocateObject), or through an object beside which it was carved
// (CarveBeside). There is no global state.

// Distances are counted in grains: every size is carved in whole grains, so every object starts
// at a grain boundary, which is enough for the alignment of any object of the library, whatever
// the size of a pointer.
constexpr size_t kTEVLightXmlPoolGrain = 8;

// Size in whole grains.
constexpr size_t TEVLightXmlPoolRound(size_t size) {
  return (size + kTEVLightXmlPoolGrain - 1) & ~(kTEVLightXmlPoolGrain - 1);
}

struct alignas(kTEVLightXmlPoolGrain) TEVLightXmlPoolBlock {
  std::atomic<int64_t> live;
  uint64_t size;  // bytes from the block's start
};
static_assert(sizeof(TEVLightXmlPoolBlock) % kTEVLightXmlPoolGrain == 0,
              "the first object of a block starts at a grain boundary");

// The block that an object lies in, offset being the distance Carve gave for it.
inline TEVLightXmlPoolBlock* TEVLightXmlBlockOf(const void* object, uint32_t offset) {
  return reinterpret_cast<TEVLightXmlPoolBlock*>(
      const_cast<char*>(static_cast<const char*>(object) - size_t{offset} * kTEVLightXmlPoolGrain));
}

// Whether p lies inside block. Room that operator new gave on its own never does, so this tells
// an object carved out of the block from one allocated alone.
inline bool TEVLightXmlInBlock(const TEVLightXmlPoolBlock* block, const void* p) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return at >= start && at - start < block->size;
}

// The distance of an object allocated on its own: no carved object lies at a block's start.
const uint32_t kTEVLightXmlNotCarved = 0;

class TEVLightXmlPool {
 public:
  TEVLightXmlPool() noexcept {}
  // A pool whose first block suits a tree of about treeBytes: a small document's tree then
  // takes one small block, which goes in one step when the tree is freed.
  explicit TEVLightXmlPool(size_t treeBytes) noexcept : m_firstBlock(FirstBlockFor(treeBytes)) {}
  TEVLightXmlPool(const TEVLightXmlPool&) = delete;
  TEVLightXmlPool& operator=(const TEVLightXmlPool&) = delete;
  // Hands the current block over to its objects; it goes when they are all freed.
  ~TEVLightXmlPool() { Retire(); }

  // Room for size bytes in the same block as the object at offset (from Carve), when that is
  // the block being carved and it has the room; null otherwise. An object that always lives
  // beside another of its block needs no word of its own to find the block.
  void* CarveBeside(const void* object, uint32_t offset, size_t size) {
    size = TEVLightXmlPoolRound(size);
    if (TEVLightXmlBlockOf(object, offset) != m_block ||
        size > static_cast<size_t>(m_end - m_next)) {
      return nullptr;
    }
    char* room = m_next;
    m_next += size;
    ++m_carved;
    return room;
  }

  // Room for size bytes (at most kTEVLightXmlLargestCarved), aligned for any object of the
  // library, and in offset its distance from the block's start, which TEVLightXmlReleaseCarved
  // needs. Throws std::bad_alloc.
  void* Carve(size_t size, uint32_t& offset) {
    size = TEVLightXmlPoolRound(size);
    if (size > static_cast<size_t>(m_end - m_next))
      NewBlock(size);
    char* object = m_next;
    m_next += size;
    ++m_carved;
    offset = static_cast<uint32_t>((object - reinterpret_cast<char*>(m_block)) /
                                   static_cast<ptrdiff_t>(kTEVLightXmlPoolGrain));
    return object;
  }

 private:
  static size_t FirstBlockFor(size_t treeBytes) noexcept;
  // A block with room for size bytes.
  void NewBlock(size_t size);
  void Retire() noexcept;

  TEVLightXmlPoolBlock* m_block = nullptr;
  char* m_next = nullptr;
  char* m_end = nullptr;
  int64_t m_carved = 0;     // objects carved out of m_block so far
  size_t m_blockSize = 0;   // the size of the last block made
  size_t m_firstBlock = 0;  // 0: the usual first size
};

// The largest request Carve takes; larger objects take room of their own.
const size_t kTEVLightXmlLargestCarved = 1024;

// Gives back the room of an object that Carve made (its destructor has run), offset being the
// distance Carve gave. The block goes when this was its last object.
void TEVLightXmlReleaseCarved(void* object, uint32_t offset) noexcept;

// The room in front of an object of TEVLightXmlAllocateObject: the distance of the object from
// its block's start, or kTEVLightXmlNotCarved. One grain keeps the object aligned as a block
// would.
struct alignas(kTEVLightXmlPoolGrain) TEVLightXmlObjectHeader {
  uint32_t offset;
};
static_assert(sizeof(TEVLightXmlObjectHeader) == kTEVLightXmlPoolGrain,
              "objects behind a header keep the alignment of carved ones");

// Room for an object of size bytes behind a word that tells where it came from: carved out of
// pool when there is one, otherwise on its own from operator new. Throws std::bad_alloc.
inline void* TEVLightXmlAllocateObject(TEVLightXmlPool* pool, size_t size) {
  const size_t total = sizeof(TEVLightXmlObjectHeader) + TEVLightXmlPoolRound(size);
  TEVLightXmlObjectHeader* header;
  if (pool != nullptr && total <= kTEVLightXmlLargestCarved) {
    uint32_t offset = 0;
    header = static_cast<TEVLightXmlObjectHeader*>(pool->Carve(total, offset));
    header->offset = offset;
  } else {
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kTEVLightXmlPoolGrain,
                  "operator new aligns as a block does");
    header = static_cast<TEVLightXmlObjectHeader*>(::operator new(total));
    header->offset = kTEVLightXmlNotCarved;
  }
  return header + 1;
}

// Gives back the room of an object that TEVLightXmlAllocateObject made (its destructor has run).
void TEVLightXmlFreeObject(void* object) noexcept;

// Gives back the room of many objects, as the release of a whole tree does: the objects of one
// block mostly follow one another, so their counts go to the block in one step rather than one
// atomic step each. A block goes at the latest when the batch is flushed or destroyed.
class TEVLightXmlReleaseBatch {
 public:
  TEVLightXmlReleaseBatch() noexcept {}
  TEVLightXmlReleaseBatch(const TEVLightXmlReleaseBatch&) = delete;
  TEVLightXmlReleaseBatch& operator=(const TEVLightXmlReleaseBatch&) = delete;
  ~TEVLightXmlReleaseBatch() { Flush(); }

  // As TEVLightXmlReleaseCarved.
  void ReleaseCarved(void* object, uint32_t offset) noexcept {
    Release(TEVLightXmlBlockOf(object, offset));
  }
  // As TEVLightXmlFreeObject.
  void FreeObject(void* object) noexcept;
  // One object less in block.
  void Release(TEVLightXmlPoolBlock* block) noexcept {
    if (block != m_block) {
      Flush();
      m_block = block;
    }
    ++m_count;
  }
  void Flush() noexcept;

 private:
  TEVLightXmlPoolBlock* m_block = nullptr;
  int64_t m_count = 0;
};

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_POOL_H
