// Arbitrary bytes written through the formatter in fuzzer-chosen pieces give the same bytes as
// one write, and the wrapped stream never receives a write of more than 8192 bytes.
#include "FuzzCommon.h"

namespace {

class CheckedOutput : public FuzzStringOutput {
 public:
  int Write(unsigned char* buffer, int length) override {
    if (length > 8192) __builtin_trap();
    return FuzzStringOutput::Write(buffer, length);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t splitCount = data[0] % 8;
  if (splitCount + 1 > size) return 0;
  const uint8_t* splits = data + 1;
  std::vector<unsigned char> bytes(data + 1 + splitCount, data + size);

  CheckedOutput once;
  TEVLightXmlOutputFormatter whole(once);
  whole.Open();
  if (!bytes.empty() && whole.Write(bytes.data(), static_cast<int>(bytes.size())) !=
                            static_cast<int>(bytes.size())) {
    __builtin_trap();
  }

  CheckedOutput pieces;
  TEVLightXmlOutputFormatter split(pieces);
  split.Open();
  size_t at = 0;
  size_t next = 0;
  while (at < bytes.size()) {
    size_t n = splitCount > 0 ? 1 + splits[next++ % splitCount] * 37u : bytes.size();
    if (n > bytes.size() - at) n = bytes.size() - at;
    if (split.Write(bytes.data() + at, static_cast<int>(n)) != static_cast<int>(n)) {
      __builtin_trap();
    }
    at += n;
  }
  if (once.bytes != pieces.bytes) __builtin_trap();
  return 0;
}
