// A user's program of the checker, built against an installed or embedded TEVLightXml as C++11:
// a well-formed document passes, a broken one gives an error at its place, and it prints the
// version as the plain consumer does.
#include <stdio.h>
#include <string.h>

#include "TEVLightXml.h"
#include "TEVLightXmlCheck.h"

int main() {
  static const char kGood[] = "<a x=\"1\"><b>t</b></a>";
  static const char kBroken[] = "<a>\n<b>x</c></a>";
  TEVLightXmlChecker checker;
  TEVLightXmlCheckReport good;
  TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(kGood),
                                     static_cast<int>(strlen(kGood)));
  if (!checker.Check(input, good) || !good.wellFormed || good.errors != 0 || good.elements != 2) {
    fprintf(stderr, "check consumer: the good document did not pass\n");
    return 1;
  }
  TEVLightXmlCheckReport broken;
  checker.Check(reinterpret_cast<const unsigned char*>(kBroken), strlen(kBroken), broken);
  if (broken.wellFormed || broken.errors == 0 || broken.findings.empty()) {
    fprintf(stderr, "check consumer: the broken document was not found out\n");
    return 1;
  }
  printf("TEVLightXml %s\n", TEVLIGHTXML_VERSION_STRING);
  return 0;
}
