#pragma once
// The toolkit's generic XML store: reads a whole XML document into a tree of
// elements, lets callers read and change it, and writes it back. Bounded:
// documents over kMaxBytes, deeper than kMaxDepth or with more than
// kMaxElements elements are refused, and so is any document with a DTD, an
// entity reference or a namespace. Parsing goes through the one quiet
// reader (xmlguard): nothing is fetched from the network and no diagnostics
// are printed. Comments and processing instructions are not kept.
#include <cstddef>
#include <vector>

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

namespace Widgetry {

struct CGenericNode
{
    QString strName;
    QVector<QPair<QString, QString>> attributes;
    // The element's own text: its text and CDATA parts joined; trimmed when
    // the element has child elements (the indentation between them).
    QString strText;
    std::vector<CGenericNode> children;

    QString GetName() const { return strName; }
    // False, with value untouched, when there is no such attribute.
    bool GetAttribute(const QString &name, QString &value) const;
    void SetAttribute(const QString &name, const QString &value);

    int GetChildrenCount() const { return static_cast<int>(children.size()); }
    // Null outside 0 to GetChildrenCount() - 1.
    const CGenericNode *GetChild(int nIndex) const;
    CGenericNode *GetChild(int nIndex);
    // The first child element of that name, or null.
    const CGenericNode *GetChildByName(const QString &name) const;
    CGenericNode *GetChildByName(const QString &name);
    // A new last child element.
    CGenericNode &AddChild(const QString &name);

    // The element's text. False, with value untouched, when the element has
    // child elements: it holds no single value then.
    bool GetValue(QString &value) const;
    // Replaces the element's text; false, with nothing changed, when the
    // element has child elements.
    bool SetValue(const QString &value);
};

class CGenericDS
{
public:
    static constexpr size_t kMaxBytes = 1024 * 1024;
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxElements = 20000;

    // True when the file is a well-formed document within the bounds; the
    // tree read replaces the one held. On failure nothing is held.
    bool LoadXML(const QString &strPath);
    bool LoadXMLFromMemory(const char *pData, size_t nSize);

    // The root element; null while nothing is held.
    const CGenericNode *GetRoot() const { return m_bLoaded ? &m_root : nullptr; }
    CGenericNode *GetRoot() { return m_bLoaded ? &m_root : nullptr; }
    // Why the last load or save failed; it never quotes the document.
    QString GetErrorText() const { return m_strError; }

    // The tree held as a UTF-8 document that LoadXMLFromMemory reads back
    // to the same tree. Empty when nothing is held, or when a name is no
    // XML name or a text holds a character XML cannot carry.
    QByteArray ToXML() const;
    // Writes ToXML() as the file at strPath through the one private-file
    // writer (a temporary file of mode 0600 renamed over the old one), so a
    // failure leaves the old file as it was. False when there is nothing to
    // write, the document would be over kMaxBytes, or the write fails.
    // nWriteFlags: the private-file writer's flags (VYR_PRIVATE_THROUGH_LINK
    // for a working file the operator may have linked elsewhere).
    bool SaveXML(const QString &strPath, int nWriteFlags = 0);

private:
    bool Fail(const QString &strError);

    CGenericNode m_root;
    bool m_bLoaded = false;
    QString m_strError;
};

// Characters XML 1.0 can carry at all.
bool IsXmlText(const QString &text);
// The text with & < > " ' and carriage returns written as references, and
// in an attribute also tabs and line feeds, so that a reader gives back
// exactly the text.
QString EscapeXml(const QString &text, bool bAttribute);

} // namespace Widgetry
