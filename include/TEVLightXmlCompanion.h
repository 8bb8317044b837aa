#ifndef TEVLIGHTXML_COMPANION_H
#define TEVLIGHTXML_COMPANION_H

// Everyday C++ on top of the element, stream and parser classes: one-call loading and saving
// with reasons on failure, UTF-8 std::string at the edge, typed attribute getters, range-for,
// encodings other than UTF-8 on the way in, and element-by-element processing of documents
// larger than memory.
//
// C++17. This header brings the three parts: the views and documents
// (TEVLightXmlCompanionNodes.h), loading (TEVLightXmlCompanionLoad.h) and saving
// (TEVLightXmlCompanionSave.h), whose work is done in the companion's library: link
// TEVLightXml::Companion (pkg-config: tevlightxml-companion). It includes only what its own
// declarations need, so that it costs the compiler little: the streams are only declared
// (<iosfwd>), and a program that uses <istream>, <functional> or the XML reader's own header
// (TEVLightXmlReader.h) includes them itself. Mixing with the classes underneath
// is intended: TEVLightXmlNode(element) wraps any TEVLightXmlElementItf&, and Element() hands it
// back.
//
//   TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile("config.xml");
//   if (!loaded) { fprintf(stderr, "%s\n", loaded.Message().c_str()); return 1; }
//   for (TEVLightXmlNode server : loaded.Root().Children("server"))
//     if (TEVLightXmlValue<int> port = server.AttributeAs<int>("port")) Listen(port.Value());
//
// Lifetimes and threads: see TEVLightXmlCompanionNodes.h. Failures are results: load and save
// results say why; typed getters say whether a value was missing, not a number or out of range;
// mutators return false when the element refused. The only exceptions are std::bad_alloc from
// the mutators, conversions and views, and whatever a caller's own callback or stream throws.

#if !defined(__cplusplus) || __cplusplus < 201703L
#  error "TEVLightXmlCompanion.h needs C++17 or later"
#endif

#include "TEVLightXmlCompanionLoad.h"
#include "TEVLightXmlCompanionNodes.h"
#include "TEVLightXmlCompanionSave.h"
#include "TEVLightXmlElement.h"
#include "TEVLightXmlParser.h"
#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"

#endif  // TEVLIGHTXML_COMPANION_H
