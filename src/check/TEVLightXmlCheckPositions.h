#ifndef TEVLIGHTXML_CHECK_POSITIONS_H
#define TEVLIGHTXML_CHECK_POSITIONS_H

#include <stddef.h>

#include <vector>

// Positions in a document held as bytes.

// The byte offsets of the given unit offsets (sorted ascending) as the parse's UTF-8 decoding
// counts units: a byte below 0xC0 is one unit, a lead byte one unit with its following bytes,
// whatever they are. An offset at or past the last unit gives the length.
std::vector<long long> UnitsToBytes(const unsigned char* bytes, size_t length,
                                    const std::vector<long long>& units);

struct TEVLightXmlLineColumn {
  long long line;
  long long column;
};

// Lines and columns (from 1) of byte offsets (sorted ascending), as editors count them: a line
// ends at LF, CR LF or CR; a column counts characters, a tab as one, bytes that continue a UTF-8
// sequence not at all.
std::vector<TEVLightXmlLineColumn> BytesToLines(const unsigned char* bytes, size_t length,
                                                const std::vector<long long>& offsets);

#endif  // TEVLIGHTXML_CHECK_POSITIONS_H
