/*
 * Does the document-level work behind TParseXmlDoc and TBuildXmlDoc, so that the templates
 * themselves only call FromXml and ToXml. Reading parses the text into a tree, looks for the named
 * root and hands back both; writing wraps a node tree in a document, dumps it to text and frees
 * it.
 */
#include "ParseXmlHelper.h"

#include <libxml/tree.h>

#include "ParseXMLUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

// Log locations: ZEZOZ_LOCATION takes literals.
#define kParseSource "FwAgentPlugin/logical/networkcomm/protocol/ParseXmlHelper.h"
#define kParseSignature "bool TParseXmlDoc(T &, const std::string &, const std::string &)"

namespace fwagent {
namespace details {

namespace {
constexpr const char *kLogger = "TParseXmlDoc";

void LogError(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(kLogger, text, where);
}
} // namespace

bool ReadRootElement(const std::string &text, const std::string &rootName, XmlDocPtr &doc, xmlNodePtr &root)
{
    // Both outputs are cleared first and root is set only on success, so no failure path leaves a
    // pointer into a freed tree.
    doc.reset();
    root = nullptr;
    if (text.empty())
        return false;
    XmlParseError error;
    doc = ParseXmlText(text.data(), text.size(), GetMaxXmlTextSize(), error);
    if (!doc) {
        LogError(Zezoz::FormatLogText("Cann't parse the XML, The error is at line[%d], the error message is [%s].",
                                      error.line, error.message.c_str()),
                 ZEZOZ_LOCATION(kParseSource, kParseSignature));
        return false;
    }
    xmlNodePtr first = xmlDocGetRootElement(doc.get());
    if (first == nullptr) {
        LogError(Zezoz::FormatLogText(
                     "Cann't get root element from the XML, The error is at line[%d], the error message is [%s].", 0,
                     "unknown error"),
                 ZEZOZ_LOCATION(kParseSource, kParseSignature));
        doc.reset();
        return false;
    }
    if (!FindElement(first, rootName.c_str())) {
        LogError("The root element is mismatched with the XML.", ZEZOZ_LOCATION(kParseSource, kParseSignature));
        doc.reset();
        return false;
    }
    // root points into the tree that doc owns, so the caller must keep doc for as long as it uses
    // root.
    root = first;
    return true;
}

std::string BuildDocument(xmlNodePtr root, const std::string &version)
{
    if (root == nullptr)
        return std::string();
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    if (doc == nullptr) {
        // root belongs to this function even when it fails, so it is freed here. Once attached to
        // doc it goes with xmlFreeDoc, and the caller must not touch it after the call.
        xmlFreeNode(root);
        return std::string();
    }
    if (!version.empty())
        xmlSetProp(root, reinterpret_cast<const xmlChar *>("version"), reinterpret_cast<const xmlChar *>(version.c_str()));
    xmlDocSetRootElement(doc, root);
    xmlChar *dump = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &dump, &size, "UTF-8", 1);
    std::string text;
    // When the dump fails, text stays empty without even the terminator, so an empty result still
    // means failure.
    if (dump != nullptr && size > 0) {
        text.assign(reinterpret_cast<const char *>(dump), static_cast<size_t>(size));
        // The tree already holds UTF-8 (see AddTextElement); what remains of
        // the ANSI-to-UTF-8 step is its terminator, sent as the message's
        // last byte.
        text.push_back('\0');
    }
    xmlFree(dump);
    xmlFreeDoc(doc);
    return text;
}

} // namespace details
} // namespace fwagent
