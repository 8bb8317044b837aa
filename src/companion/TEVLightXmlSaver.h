#ifndef TEVLIGHTXML_COMPANION_SAVER_H
#define TEVLIGHTXML_COMPANION_SAVER_H

#include <string>

#include "TEVLightXmlCompanionSave.h"
#include "TEVLightXmlStreams.h"
#include "companion/TEVLightXmlCompanionOutputs.h"

// Every save goes through Write: the root checked, the tree written to out, and a failure told
// by its cause. recorder, when given, is out itself, or the stream out writes to: a failure with
// an error recorded there is the stream's, any other the tree's. Null for a stream that only
// fails for want of memory.
struct TEVLightXmlSaver {
  // info: what the XML writer writes around the root; null for none.
  static TEVLightXmlSaveResult Write(const TEVLightXmlNode& root,
                                     const TEVLightXmlDocumentInfo* info,
                                     TEVLightXmlOutputStream& out,
                                     const TEVLightXmlDetail::RecordingOutput* recorder,
                                     const TEVLightXmlSaveOptions& options,
                                     const std::string& name);
  // False, with kTooLarge in result, for an indented save that would pass
  // TEVLightXmlSaveIndentedLimit of its compact size (unless the options lift the cap); measured
  // by writing both forms to counting streams, so before anything is written.
  static bool CheckSize(const TEVLightXmlNode& root, const TEVLightXmlDocumentInfo* info,
                        const TEVLightXmlSaveOptions& options, TEVLightXmlSaveResult& result,
                        const std::string& name);
  static bool MeasureIndented(const TEVLightXmlNode& root, const TEVLightXmlDocumentInfo* info,
                              const TEVLightXmlSaveOptions& options, TEVLightXmlSaveResult& result,
                              const std::string& name);
  static bool CheckRoot(const TEVLightXmlNode& root, TEVLightXmlSaveResult& result,
                        const std::string& name);
  static TEVLightXmlSaveResult& Failed(TEVLightXmlSaveResult& result, TEVLightXmlSaveStatus status,
                                       const std::string& name, const std::string& reason);
};

#endif  // TEVLIGHTXML_COMPANION_SAVER_H
