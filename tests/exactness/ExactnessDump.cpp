// Prints one line per document: what the parser made of it and what the writer wrote back, as
// counts and a digest of the bytes. The legs of CI compare these lines with the native build's:
// any difference in byte order, type widths or vector paths shows up as a changed line.
// Usage: exactness_dump FOLDER_OR_FILE...   (folders are read recursively, in name order)

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TEVLightXml.h"

namespace {

uint64_t Digest(const unsigned char* bytes, size_t length) {
  uint64_t hash = 14695981039346656037u;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
  return hash;
}

struct Written {
  int result = 0;
  std::string bytes;
};

Written Write(TEVLightXmlParser& parser, const TEVLightXmlElementItf& root, bool formatted) {
  TEVLightXmlOutputStreamBuffer buffer;
  TEVLightXmlOutputFormatter formatter(buffer);
  Written out;
  out.result = formatted ? parser.GetXml(root, formatter) : parser.GetXml(root, buffer);
  unsigned char* block = nullptr;
  int length = 0;
  if (buffer.GetBuffer(block, length) == 1 && block != nullptr) {
    out.bytes.assign(reinterpret_cast<char*>(block), static_cast<size_t>(length));
    free(block);
  }
  return out;
}

// Elements, attributes and text units of the tree, walked without recursion.
void Count(TEVLightXmlElementItf& root, long* elements, long* attributes, long* units) {
  std::vector<TEVLightXmlElementItf*> pending{&root};
  while (!pending.empty()) {
    TEVLightXmlElementItf* element = pending.back();
    pending.pop_back();
    ++*elements;
    *units += element->GetValue().GetLengthInChar();
    for (void* at = element->GetAttributes(); at != nullptr;) {
      element->GetAttributeName(at);
      ++*attributes;
    }
    for (void* at = element->GetChildren(); at != nullptr;)
      pending.push_back(&element->GetChild(at));
  }
}

void Dump(const std::filesystem::path& file, const std::string& name) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TEVLightXmlParser parser;
  TEVLightXmlInputStreamBuffer stream(reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  TEVLightXmlElement root;
  const int parsed = parser.Parse(stream, root);
  long elements = 0, attributes = 0, units = 0;
  Count(root, &elements, &attributes, &units);
  const Written plain = Write(parser, root, false);
  const Written formatted = Write(parser, root, true);
  printf(
      "%s parse=%d elements=%ld attributes=%ld units=%ld write=%d/%zu/%016llx "
      "format=%d/%zu/%016llx\n",
      name.c_str(), parsed, elements, attributes, units, plain.result, plain.bytes.size(),
      static_cast<unsigned long long>(
          Digest(reinterpret_cast<const unsigned char*>(plain.bytes.data()), plain.bytes.size())),
      formatted.result, formatted.bytes.size(),
      static_cast<unsigned long long>(Digest(
          reinterpret_cast<const unsigned char*>(formatted.bytes.data()), formatted.bytes.size())));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path top(argv[i]);
    std::error_code error;
    if (!std::filesystem::is_directory(top, error)) {
      Dump(top, top.filename().string());
      continue;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top, error))
      if (entry.is_regular_file(error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
      Dump(file, std::filesystem::relative(file, top).generic_string());
  }
  return 0;
}
