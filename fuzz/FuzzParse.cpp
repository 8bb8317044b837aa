// Arbitrary bytes through Parse, read in fuzzer-chosen pieces. The tree must not depend on how
// the input was cut, and is walked and destroyed.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte says how many of the following bytes are piece sizes.
  size_t splitCount = size > 0 ? data[0] % 16 : 0;
  if (splitCount + 1 > size) splitCount = 0;
  const uint8_t* splits = data + 1;
  const uint8_t* doc = size > 0 ? data + 1 + splitCount : data;
  size_t docSize = size > 0 ? size - 1 - splitCount : 0;

  TEVLightXmlParser parser;
  TEVLightXmlElement whole;
  TEVLightXmlInputStreamBuffer block(doc, static_cast<int>(docSize));
  int wholeResult = parser.Parse(block, whole);

  TEVLightXmlElement pieces;
  FuzzSplitInput split(doc, docSize, splits, splitCount);
  int piecesResult = parser.Parse(split, pieces);
  if (wholeResult != piecesResult) __builtin_trap();
  if (!SameTree(whole, pieces, false)) __builtin_trap();
  return 0;
}
