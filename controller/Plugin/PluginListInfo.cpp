/*
 * Turns the XML text of a plug-in list into file lists for applications and managers. The
 * constructor reads a bounded file and passes it to Parse, which clears the old lists, then walks
 * the Plugin elements under the root and skips entries that do not fit. GetPluginListInfo copies
 * the results out.
 */
#include "PluginListInfo.h"

#include <cstring>
#include <fstream>
#include <memory>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "xmlguard/XmlGuard.h"

namespace talvix {

namespace {

struct DocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
struct XmlCharFree
{
    void operator()(xmlChar *text) const { xmlFree(text); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
using XmlText = std::unique_ptr<xmlChar, XmlCharFree>;

bool NameIs(const xmlChar *name, const char *expected)
{
    return name && std::strcmp(reinterpret_cast<const char *>(name), expected) == 0;
}

std::string AttrValue(xmlDoc *doc, xmlAttr *attr)
{
    XmlText value(xmlNodeListGetString(doc, attr->children, 1));
    return value ? std::string(reinterpret_cast<const char *>(value.get())) : std::string();
}

// Reads at most limit + 1 bytes, so that an oversized file is noticed
// without reading all of it.
bool ReadListFile(const std::string &path, size_t limit, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // With a limit of 1048576 the buffer holds 1048577 bytes: a file of exactly the limit passes,
    // and one more byte makes got exceed it.
    out.resize(limit + 1);
    in.read(&out[0], static_cast<std::streamsize>(out.size()));
    const std::streamsize got = in.gcount();
    if (got < 0 || static_cast<size_t>(got) > limit)
        return false;
    out.resize(static_cast<size_t>(got));
    return true;
}

} // namespace

PluginListInfo::PluginListInfo(const std::string &path)
{
    std::string text;
    if (ReadListFile(path, kMaxListFileSize, text))
        Parse(text.data(), text.size());
}

void PluginListInfo::Parse(const char *data, size_t size)
{
    // Cleared before any check, so refused text leaves empty lists and not the previous ones.
    m_vecAppFiles.clear();
    m_vecAppParams.clear();
    m_vecManagerFiles.clear();
    if (!data || size == 0 || size > kMaxListFileSize)
        return;

    DocPtr doc(XmlGuard::ReadMemory(data, size, nullptr, XML_PARSE_NOBLANKS));
    if (!doc)
        return;
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root || !NameIs(root->name, "PluginList"))
        return;

    for (xmlNode *node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || !NameIs(node->name, "Plugin"))
            continue;
        // Attributes count by position: id first, type second.
        xmlAttr *id = node->properties;
        xmlAttr *type = id ? id->next : nullptr;
        if (!id || !type || !NameIs(id->name, "id") || !NameIs(type->name, "type"))
            continue;
        xmlNode *text = node->children;
        if (!text || !text->content || text->content[0] == '\0')
            continue;
        // Copied because the node's text is freed with the document. Spaces around the name are
        // kept.
        const std::string file(reinterpret_cast<const char *>(text->content));

        const std::string kind = AttrValue(doc.get(), type);
        if (kind == "application") {
            PluginAppParam param;
            xmlAttr *drag = type->next;
            // Counts only as the third attribute. Any value but "0" allows dragging, even "false";
            // without the attribute bDrag stays false.
            if (drag && NameIs(drag->name, "drag"))
                param.bDrag = AttrValue(doc.get(), drag) != "0";
            // File and parameters are added together, so the same index in both lists means the
            // same plug-in.
            m_vecAppFiles.push_back(file);
            m_vecAppParams.push_back(param);
        } else if (kind == "manager") {
            m_vecManagerFiles.push_back(file);
        }
    }
}

void PluginListInfo::GetPluginListInfo(std::vector<std::string> &appFiles,
                                       std::vector<PluginAppParam> &appParams,
                                       std::vector<std::string> &managerFiles) const
{
    appFiles = m_vecAppFiles;
    appParams = m_vecAppParams;
    managerFiles = m_vecManagerFiles;
}

} // namespace talvix
