#include "XmlFields.h"

#include "ParseXMLUtil.h"

namespace fwagent {

namespace {
const xmlChar *X(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}
} // namespace

xmlNodePtr AddTextElement(xmlNodePtr parent, const char *name, const std::string &ansiText)
{
    // The tree holds UTF-8 only, so libxml2's writer never meets bytes it
    // cannot encode; the document is the one the whole-text conversion of
    // the ANSI tree would give.
    std::string utf8 = AnsiToUtf8(ansiText.c_str());
    if (!utf8.empty())
        utf8.pop_back(); // the terminator
    return xmlNewChild(parent, nullptr, X(name), X(EscapeXml(utf8).c_str()));
}

xmlNodePtr NewElement(const char *name)
{
    return xmlNewNode(nullptr, X(name));
}

xmlNodePtr AddIntElement(xmlNodePtr parent, const char *name, int value)
{
    return xmlNewChild(parent, nullptr, X(name), X(ValueToText(value).c_str()));
}

void COrderedReader::Text(const char *name, std::string &field)
{
    if (xmlNodePtr node = Element(name))
        field = Utf8ToAnsi(GetNodeText(node).c_str());
}

void COrderedReader::Int(const char *name, int &field)
{
    if (xmlNodePtr node = Element(name))
        field = GetNodeInt(node);
}

xmlNodePtr COrderedReader::Element(const char *name)
{
    xmlNodePtr found = m_cursor;
    if (!FindElement(found, name))
        return nullptr;
    m_cursor = found->next;
    return found;
}

} // namespace fwagent
