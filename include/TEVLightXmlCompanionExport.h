#ifndef TEVLIGHTXML_COMPANIONEXPORT_H
#define TEVLIGHTXML_COMPANIONEXPORT_H

// What the companion's library exports: its own classes and functions, never the core's, which
// callers reach in libTEVLightXml. A static companion (TEVLIGHTXML_STATIC, as for the core) has
// nothing to import from a DLL.
#if defined(_WIN32)
#  if defined(TEVLIGHTXML_STATIC)
#    define TEVLIGHTXML_COMPANION_API
#  elif defined(TEVLIGHTXML_COMPANION_BUILDING)
#    define TEVLIGHTXML_COMPANION_API __declspec(dllexport)
#  else
#    define TEVLIGHTXML_COMPANION_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define TEVLIGHTXML_COMPANION_API __attribute__((visibility("default")))
#else
#  define TEVLIGHTXML_COMPANION_API
#endif

#endif  // TEVLIGHTXML_COMPANIONEXPORT_H
