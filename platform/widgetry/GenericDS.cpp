#include "widgetry/GenericDS.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>

#include <QFile>

namespace Widgetry {

namespace {

struct DocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

void Silence(void *, const char *, ...) {}
void SilenceStructured(void *, xmlErrorPtr) {}

// libxml2 prints its diagnostics, parts of the document included, unless the
// calling thread's handlers say otherwise; they are restored afterwards.
class CQuietParser
{
public:
    CQuietParser()
        : m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext),
          m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, &Silence);
        xmlSetStructuredErrorFunc(nullptr, &SilenceStructured);
    }
    ~CQuietParser()
    {
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    }

private:
    xmlGenericErrorFunc m_generic;
    void *m_genericContext;
    xmlStructuredErrorFunc m_structured;
    void *m_structuredContext;
};

QString Text(const xmlChar *text)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

class CTreeReader
{
public:
    // False when the element or anything below it is out of bounds or of a
    // kind the store does not take.
    bool Read(const xmlNode *element, CGenericNode &node, int depth)
    {
        if (depth > CGenericDS::kMaxDepth || ++m_elements > CGenericDS::kMaxElements)
            return false;
        node.strName = Text(element->name);
        for (const xmlAttr *a = element->properties; a; a = a->next) {
            QString value;
            for (const xmlNode *v = a->children; v; v = v->next) {
                if (v->type != XML_TEXT_NODE)
                    return false;
                value += Text(v->content);
            }
            node.attributes.append(qMakePair(Text(a->name), value));
        }
        for (const xmlNode *c = element->children; c; c = c->next) {
            switch (c->type) {
            case XML_ELEMENT_NODE:
                node.children.emplace_back();
                if (!Read(c, node.children.back(), depth + 1))
                    return false;
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                node.strText += Text(c->content);
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            default: // entity references and anything else
                return false;
            }
        }
        if (!node.children.empty())
            node.strText = node.strText.trimmed(); // indentation between elements
        return true;
    }

private:
    int m_elements = 0;
};

} // namespace

bool CGenericNode::GetAttribute(const QString &name, QString &value) const
{
    for (const auto &a : attributes)
        if (a.first == name) {
            value = a.second;
            return true;
        }
    return false;
}

const CGenericNode *CGenericNode::GetChildByName(const QString &name) const
{
    for (const CGenericNode &child : children)
        if (child.strName == name)
            return &child;
    return nullptr;
}

bool CGenericDS::Fail(const QString &strError)
{
    m_root = CGenericNode();
    m_bLoaded = false;
    m_strError = strError;
    return false;
}

bool CGenericDS::LoadXML(const QString &strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot open the file"));
    const QByteArray data = file.read(static_cast<qint64>(kMaxBytes) + 1);
    if (static_cast<size_t>(data.size()) > kMaxBytes)
        return Fail(QStringLiteral("the file is too large"));
    return LoadXMLFromMemory(data.constData(), static_cast<size_t>(data.size()));
}

bool CGenericDS::LoadXMLFromMemory(const char *pData, size_t nSize)
{
    if (pData == nullptr || nSize == 0)
        return Fail(QStringLiteral("the document is empty"));
    if (nSize > kMaxBytes)
        return Fail(QStringLiteral("the document is too large"));
    std::unique_ptr<xmlDoc, DocFree> doc;
    {
        CQuietParser quiet;
        doc.reset(xmlReadMemory(pData, static_cast<int>(nSize), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    }
    if (!doc)
        return Fail(QStringLiteral("the document is not well-formed XML"));
    if (doc->intSubset || doc->extSubset)
        return Fail(QStringLiteral("documents with a DTD are refused"));
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr)
        return Fail(QStringLiteral("the document has no root element"));
    CGenericNode tree;
    CTreeReader reader;
    if (!reader.Read(root, tree, 1))
        return Fail(QStringLiteral("the document is out of bounds or holds entity references"));
    m_root = std::move(tree);
    m_bLoaded = true;
    m_strError.clear();
    return true;
}

} // namespace Widgetry
