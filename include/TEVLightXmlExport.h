#ifndef TEVLIGHTXML_EXPORT_H
#define TEVLIGHTXML_EXPORT_H

// The one macro that decides what the shared library exports. Everything else is hidden by the
// build (-fvisibility=hidden), so a class or function without it never becomes interface.
// A static library (TEVLIGHTXML_STATIC, set by its CMake package and its pkg-config file) has
// nothing to import from a DLL.
#if defined(_WIN32)
#  if defined(TEVLIGHTXML_STATIC)
#    define TEVLIGHTXML_API
#  elif defined(TEVLIGHTXML_BUILDING)
#    define TEVLIGHTXML_API __declspec(dllexport)
#  else
#    define TEVLIGHTXML_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define TEVLIGHTXML_API __attribute__((visibility("default")))
#else
#  define TEVLIGHTXML_API
#endif

#endif  // TEVLIGHTXML_EXPORT_H
