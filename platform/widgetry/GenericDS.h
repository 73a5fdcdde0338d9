#pragma once
// The toolkit's generic XML store: reads a whole XML document into a tree of
// elements. Bounded: documents over kMaxBytes, deeper than kMaxDepth or with
// more than kMaxElements elements are refused, and so is any document with a
// DTD or an entity reference. Nothing is fetched from the network and no
// diagnostics are printed.
#include <cstddef>
#include <vector>

#include <QPair>
#include <QString>
#include <QVector>

namespace Widgetry {

struct CGenericNode
{
    QString strName;
    QVector<QPair<QString, QString>> attributes;
    // The element's own text: its text and CDATA parts joined.
    QString strText;
    std::vector<CGenericNode> children;

    // False, with value untouched, when there is no such attribute.
    bool GetAttribute(const QString &name, QString &value) const;
    // The first child element of that name, or null.
    const CGenericNode *GetChildByName(const QString &name) const;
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
    // Why the last load failed; it never quotes the document.
    QString GetErrorText() const { return m_strError; }

private:
    bool Fail(const QString &strError);

    CGenericNode m_root;
    bool m_bLoaded = false;
    QString m_strError;
};

} // namespace Widgetry
