// Queries with XPath: the titles of the books that cost more than 10, and how many books
// there are.
#include <cstdio>

#include "TEVLightXmlCompanionQuery.h"

int main(int argc, char** argv) {
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argc > 1 ? argv[1] : "catalogue.xml");
  if (!loaded)
    return std::fprintf(stderr, "%s\n", loaded.Message().c_str()), 1;
  for (const TEVLightXmlQueryNode& title :
       TEVLightXmlQuery("//book[price > 10]/title").Evaluate(loaded.Document()).Nodes())
    std::printf("%s\n", title.Value().c_str());
  std::printf("%g books\n", TEVLightXmlQuery("count(//book)").Evaluate(loaded.Document()).Number());
}
