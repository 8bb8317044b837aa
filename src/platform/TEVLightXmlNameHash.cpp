/*
 * Hashes a name's bytes with SipHash-2-4 under a key held for the life of the process.
 * KeyedNameHash takes the key from ProcessKey, whose first call runs DrawKey, and folds the 64-bit
 * result to 32 bits. DrawKey itself calls TEVLightXmlSipHash24 when the system yields too few
 * bytes, so that function must never ask for ProcessKey: it would re-enter the static's
 * initialization.
 */
#include "platform/TEVLightXmlNameHash.h"

#include <string.h>
#include <time.h>

#include "platform/TEVLightXmlConfig.h"

namespace TEVLightXmlInternal {

#if TEVLIGHTXML_WINDOWS
#  if !defined(WIN32_LEAN_AND_MEAN)
#    define WIN32_LEAN_AND_MEAN
#  endif
#  if !defined(NOMINMAX)
#    define NOMINMAX
#  endif
#  include <windows.h>
// windows.h first: bcrypt.h needs its types.
#  include <bcrypt.h>
#else
#  include <sys/random.h>
#endif

namespace {

// b must lie in 1 to 63: at 0 the right shift would be by 64, which is undefined.
inline uint64_t RotateLeft(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void Round() {
    v0 += v1;
    v1 = RotateLeft(v1, 13);
    v1 ^= v0;
    v0 = RotateLeft(v0, 32);
    v2 += v3;
    v3 = RotateLeft(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = RotateLeft(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = RotateLeft(v1, 17);
    v1 ^= v2;
    v2 = RotateLeft(v2, 32);
  }
};

// Built by shifts, so p needs no alignment and the processor's byte order does not matter.
inline uint64_t LoadLittleEndian(const unsigned char* p) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
  return word;
}

struct Key {
  uint64_t k0;
  uint64_t k1;
};

// 16 bytes from the system; should that fail, the clock and addresses that differ from one
// process to the next, mixed through SipHash so that no single source shows through.
Key DrawKey() noexcept {
  Key key = {0, 0};
  unsigned char bytes[16];
  size_t got = 0;
#if TEVLIGHTXML_WINDOWS
  if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0)
    got = sizeof bytes;
#else
  while (got < sizeof bytes) {
    // GRND_NONBLOCK fails rather than waits when the system's source is not ready. A short count
    // goes round again; an error, EINTR included, leads to the fallback below.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, GRND_NONBLOCK);
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
#endif
  if (got == sizeof bytes) {
    key.k0 = LoadLittleEndian(bytes);
    key.k1 = LoadLittleEndian(bytes + 8);
    return key;
  }
  timespec now = {0, 0};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec run = {0, 0};
  clock_gettime(CLOCK_MONOTONIC, &run);
  uint64_t seed[5] = {static_cast<uint64_t>(now.tv_sec), static_cast<uint64_t>(now.tv_nsec),
                      static_cast<uint64_t>(run.tv_nsec),
                      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&key)),
                      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&DrawKey))};
  const unsigned char* seedBytes = reinterpret_cast<const unsigned char*>(seed);
  key.k0 = TEVLightXmlSipHash24(0x736f6d6570736575u, 0x646f72616e646f6du, seedBytes, sizeof seed);
  // Keyed with the k0 just made, so the same seed does not simply yield the same half twice.
  key.k1 = TEVLightXmlSipHash24(key.k0, 0x6c7967656e657261u, seedBytes, sizeof seed);
  return key;
}

const Key& ProcessKey() noexcept {
  // A local static is initialized once even when several threads arrive together.
  static const Key key = DrawKey();
  return key;
}

}  // namespace

uint64_t TEVLightXmlSipHash24(uint64_t k0, uint64_t k1, const unsigned char* bytes,
                              size_t length) noexcept {
  SipState s = {k0 ^ 0x736f6d6570736575u, k1 ^ 0x646f72616e646f6du, k0 ^ 0x6c7967656e657261u,
                k1 ^ 0x7465646279746573u};
  const size_t whole = length & ~static_cast<size_t>(7);
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m = LoadLittleEndian(bytes + i);
    s.v3 ^= m;
    s.Round();
    s.Round();
    s.v0 ^= m;
  }
  // The length modulo 256 fills the top byte, the 0 to 7 leftover bytes the low ones. For length
  // 13, whole is 8, bytes 8 to 12 take bits 0 to 39 and 0x0D sits on top.
  uint64_t last = static_cast<uint64_t>(length & 0xFF) << 56;
  for (size_t i = whole; i < length; ++i)
    last |= static_cast<uint64_t>(bytes[i]) << (8 * (i - whole));
  s.v3 ^= last;
  s.Round();
  s.Round();
  s.v0 ^= last;
  s.v2 ^= 0xFF;
  s.Round();
  s.Round();
  s.Round();
  s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint32_t KeyedNameHash(const UCChar* units, int length) noexcept {
  const Key& key = ProcessKey();
  uint64_t hash =
      TEVLightXmlSipHash24(key.k0, key.k1, reinterpret_cast<const unsigned char*>(units),
                           static_cast<size_t>(length) * sizeof(UCChar));
  // Unlike NameHash, this can set bit 31.
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}
}  // namespace TEVLightXmlInternal
