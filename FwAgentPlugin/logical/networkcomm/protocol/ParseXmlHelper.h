#pragma once
// Reading and writing whole documents for any object with FromXml and ToXml.
#include <string>

#include <libxml/tree.h>

#include "XmlInput.h"

namespace fwagent {

namespace details {
// Parses text (see ParseXmlText; cap GetMaxXmlTextSize()) and finds the
// first element named rootName among the root and its following siblings.
// Logs each failure at error level under the logger "TParseXmlDoc"; an
// empty text fails without a log entry.
bool ReadRootElement(const std::string &text, const std::string &rootName, XmlDocPtr &doc, xmlNodePtr &root);
// A document of XML version "1.0" with root as its root (taken over; null
// gives an empty result) and, when version is not empty, the root
// attribute "version"; dumped formatted in UTF-8, with one zero byte after
// the text.
std::string BuildDocument(xmlNodePtr root, const std::string &version);
} // namespace details

// True when the document was read and object's FromXml ran on its root;
// what FromXml finds or misses does not change the result.
template <class T>
bool TParseXmlDoc(T &object, const std::string &text, const std::string &rootName)
{
    XmlDocPtr doc;
    xmlNodePtr root = nullptr;
    if (!details::ReadRootElement(text, rootName, doc, root))
        return false;
    object.FromXml(root);
    return true;
}

// The UTF-8 document text of object; empty when it cannot be built.
template <class T>
std::string TBuildXmlDoc(const T &object, const std::string &version)
{
    return details::BuildDocument(object.ToXml(), version);
}

} // namespace fwagent
