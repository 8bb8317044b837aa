#ifndef TEVLIGHTXML_EXPORT_H
#define TEVLIGHTXML_EXPORT_H

// The one macro that decides what the shared library exports. Everything else is hidden by the
// build (-fvisibility=hidden), so a class or function without it never becomes interface.
#if defined(_WIN32) && !defined(TEVLIGHTXML_STATIC)
#  ifdef TEVLIGHTXML_BUILDING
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
