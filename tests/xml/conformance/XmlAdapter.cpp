#include "xml/conformance/XmlAdapter.h"

bool HaveXmlReader() { return false; }

bool HaveXmlWriter() { return false; }

XmlReading ReadWithXmlReader(std::string_view, bool) { return XmlReading(); }

std::string WriteWithXmlWriter(const XmlReading&) { return std::string(); }
