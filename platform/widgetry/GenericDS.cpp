/*
 * Keeps an XML document as a tree of plain nodes that can be read, changed and saved. Loading goes
 * from file to memory to a libxml2 parse, copies the result into CGenericNode objects, and tries
 * to write the tree before accepting it. Saving runs the same Write, which escapes the texts, and
 * hands the bytes to VYR_WritePrivateFile. A failed load drops the document held before, while a
 * failed save keeps it and only sets the error text.
 */
#include "widgetry/GenericDS.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include <QFile>

#include "vyr/vyr.h"
#include "xmlguard/XmlGuard.h"

namespace Widgetry {

namespace {

struct DocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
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
        // m_elements runs on across the whole recursion, so it limits the document and not one
        // branch; the root is at depth 1.
        if (depth > CGenericDS::kMaxDepth || ++m_elements > CGenericDS::kMaxElements || element->ns)
            return false;
        node.strName = Text(element->name);
        for (const xmlAttr *a = element->properties; a; a = a->next) {
            if (a->ns)
                return false;
            QString value;
            // libxml2 holds an attribute's value as child nodes; an entity reference kept there is
            // a node of another type and is refused.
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
                // Pieces before, between and after child elements are joined: a node with x, an
                // element, then y holds xy, and Write puts that text ahead of the children.
                node.strText += Text(c->content);
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            default: // entity references and anything else
                return false;
            }
        }
        // Write adds line breaks and indentation inside a node with children, so without the trim
        // each load and save would lengthen its text. A node without children keeps its spaces.
        if (!node.children.empty())
            node.strText = node.strText.trimmed(); // indentation between elements
        return true;
    }

private:
    int m_elements = 0;
};

bool IsXmlName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    // IsXmlText comes first: a U+0000 would end the C string early, and xmlValidateName would
    // judge only the part before it. xmlValidateName gives 0 for a valid name.
    return !name.isEmpty() && IsXmlText(name) &&
           xmlValidateName(reinterpret_cast<const xmlChar *>(utf8.constData()), 0) == 0;
}

// False when a name or a text cannot be written.
bool Write(const CGenericNode &node, int depth, QString &out)
{
    // On failure out keeps what was written so far, so callers must discard it.
    if (!IsXmlName(node.strName) || !IsXmlText(node.strText))
        return false;
    const QString indent(2 * depth, QLatin1Char(' '));
    out += indent + QLatin1Char('<') + node.strName;
    for (const auto &a : node.attributes) {
        if (!IsXmlName(a.first) || !IsXmlText(a.second))
            return false;
        out += QLatin1Char(' ') + a.first + QStringLiteral("=\"") + EscapeXml(a.second, true) + QLatin1Char('"');
    }
    if (node.children.empty() && node.strText.isEmpty()) {
        out += QStringLiteral("/>\n");
        return true;
    }
    // Without children the text goes between the tags with no spaces or line breaks added, since
    // those would become part of the value.
    out += QLatin1Char('>') + EscapeXml(node.strText, false);
    if (!node.children.empty()) {
        out += QLatin1Char('\n');
        for (const CGenericNode &child : node.children)
            if (!Write(child, depth + 1, out))
                return false;
        out += indent;
    }
    out += QStringLiteral("</") + node.strName + QStringLiteral(">\n");
    return true;
}

} // namespace

bool IsXmlText(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character above U+FFFF and is allowed, so both halves are passed
        // over; a half on its own is refused below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const ushort u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || c.isSurrogate() || u == 0xFFFE ||
            u == 0xFFFF)
            return false;
    }
    return true;
}

QString EscapeXml(const QString &text, bool bAttribute)
{
    // This has to run first, as it would escape the ampersands that the replacements below bring
    // in.
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    // A parser turns a bare carriage return into a line feed, and line feeds and tabs in
    // attributes into spaces; written as character references they survive a reload.
    out.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    if (bAttribute) {
        out.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
        out.replace(QLatin1Char('\t'), QLatin1String("&#9;"));
    }
    return out;
}

bool CGenericNode::GetAttribute(const QString &name, QString &value) const
{
    for (const auto &a : attributes)
        if (a.first == name) {
            value = a.second;
            return true;
        }
    return false;
}

void CGenericNode::SetAttribute(const QString &name, const QString &value)
{
    for (auto &a : attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    attributes.append(qMakePair(name, value));
}

const CGenericNode *CGenericNode::GetChild(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetChildrenCount() ? &children[static_cast<size_t>(nIndex)] : nullptr;
}

CGenericNode *CGenericNode::GetChild(int nIndex)
{
    // The cast to const picks the other overload; without it this method would call itself without
    // end.
    return const_cast<CGenericNode *>(static_cast<const CGenericNode *>(this)->GetChild(nIndex));
}

const CGenericNode *CGenericNode::GetChildByName(const QString &name) const
{
    for (const CGenericNode &child : children)
        if (child.strName == name)
            return &child;
    return nullptr;
}

CGenericNode *CGenericNode::GetChildByName(const QString &name)
{
    return const_cast<CGenericNode *>(static_cast<const CGenericNode *>(this)->GetChildByName(name));
}

CGenericNode &CGenericNode::AddChild(const QString &name)
{
    children.emplace_back();
    children.back().strName = name;
    return children.back();
}

bool CGenericNode::GetValue(QString &value) const
{
    if (!children.empty())
        return false;
    value = strText;
    return true;
}

bool CGenericNode::SetValue(const QString &value)
{
    if (!children.empty())
        return false;
    // The text is not checked here; characters XML cannot hold make ToXML return nothing later.
    strText = value;
    return true;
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
    // One byte more than the limit is asked for, so a file of exactly kMaxBytes passes and a
    // larger one shows without being read whole.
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
    XmlGuard::Diagnostics diagnostics;
    std::unique_ptr<xmlDoc, DocFree> doc(XmlGuard::ReadMemory(pData, nSize, nullptr, 0, &diagnostics));
    if (!doc)
        return Fail(diagnostics.refusedDtd ? QStringLiteral("documents with a DTD are refused")
                                           : QStringLiteral("the document is not well-formed XML"));
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr)
        return Fail(QStringLiteral("the document has no root element"));
    // Built aside and moved into m_root only after the checks below, so the store does not hold
    // half a document.
    CGenericNode tree;
    CTreeReader reader;
    if (!reader.Read(root, tree, 1))
        return Fail(QStringLiteral("the document is out of bounds or holds entity references or namespaces"));
    // What is taken must save again (names with undeclared prefixes do not).
    QString written;
    if (!Write(tree, 0, written))
        return Fail(QStringLiteral("the document holds names or texts that cannot be written back"));
    m_root = std::move(tree);
    m_bLoaded = true;
    m_strError.clear();
    return true;
}

QByteArray CGenericDS::ToXML() const
{
    if (!m_bLoaded)
        return QByteArray();
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    if (!Write(m_root, 0, text))
        return QByteArray();
    return text.toUtf8();
}

bool CGenericDS::SaveXML(const QString &strPath, int nWriteFlags)
{
    // A written document has at least its declaration line, so empty text means that ToXML failed.
    const QByteArray text = ToXML();
    if (text.isEmpty()) {
        m_strError = QStringLiteral("there is no document or it cannot be written as XML");
        return false;
    }
    if (static_cast<size_t>(text.size()) > kMaxBytes) {
        m_strError = QStringLiteral("the document is too large");
        return false;
    }
    const QByteArray path = QFile::encodeName(strPath);
    if (VYR_WritePrivateFile(path.constData(), text.constData(), static_cast<size_t>(text.size()), nWriteFlags) != 0) {
        m_strError = QStringLiteral("the file cannot be written");
        return false;
    }
    m_strError.clear();
    return true;
}

} // namespace Widgetry
