/*
 * Turns the text of the client configuration into a SetupXmlDocument and back. Parsing lets the
 * generic XML reader build a tree, then checks it item by item against the narrow format and fills
 * a separate document that reaches the caller only when everything has passed. Formatting applies
 * the same name rule and gives either the whole text or nothing. In both directions the items keep
 * their order.
 */
#include "viewbroker/SetupXmlFormat.h"

#include "widgetry/GenericDS.h"

namespace ViewBroker {

namespace {

const char kRoot[] = "ClientConfig";
// FormatSetupXml spells Version and Value out in its literals, so a change to either name here has
// to be made there as well.
const char kVersion[] = "Version";
const char kValue[] = "Value";

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// Narrower than XML itself: a colon is refused, so there are no prefixed names. "Language" passes,
// "2D" fails on its first character, and "XmlKey" fails because XML reserves names that begin with
// xml in any case.
bool IsElementName(const QString &name)
{
    if (name.isEmpty() || !IsNameStart(name[0]) || name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    for (QChar c : name)
        if (!(IsNameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    return true;
}

} // namespace

// The pointer leads into items and is good only until items changes, as an added entry may move
// the storage. Names are compared with case.
const QString *SetupXmlDocument::Find(const QString &strName) const
{
    for (const auto &item : items)
        if (item.first == strName)
            return &item.second;
    return nullptr;
}

// Replaces a value in place, which keeps names unique and the order stable; a new name goes to the
// end. The name is not checked here, but FormatSetupXml refuses a bad one.
void SetupXmlDocument::Set(const QString &strName, const QString &strValue)
{
    for (auto &item : items)
        if (item.first == strName) {
            item.second = strValue;
            return;
        }
    items.emplace_back(strName, strValue);
}

bool ParseSetupXml(const char *pData, size_t nSize, SetupXmlDocument &out, QString &strError)
{
    // Emptied first, so a failed parse leaves no items from an earlier one.
    out = SetupXmlDocument();
    Widgetry::CGenericDS ds;
    if (!ds.LoadXMLFromMemory(pData, nSize)) {
        strError = ds.GetErrorText();
        return false;
    }
    const Widgetry::CGenericNode *root = ds.GetRoot();
    if (root->strName != QLatin1String(kRoot)) {
        strError = QStringLiteral("the root element is not ClientConfig");
        return false;
    }
    SetupXmlDocument doc;
    for (const auto &attribute : root->attributes) {
        // Version is the only attribute allowed, and at most once.
        if (attribute.first != QLatin1String(kVersion) || doc.bHasVersion) {
            strError = QStringLiteral("the root element has an unknown attribute");
            return false;
        }
        doc.bHasVersion = true;
        doc.strVersion = attribute.second;
    }
    // Exactly 512 items still pass. The bound also limits the work below, where Find scans all
    // earlier items for each new one.
    if (root->children.size() > static_cast<size_t>(kMaxSetupItems)) {
        strError = QStringLiteral("too many configuration items");
        return false;
    }
    for (const Widgetry::CGenericNode &item : root->children) {
        const Widgetry::CGenericNode *value = item.GetChildByName(QLatin1String(kValue));
        // An item must hold a single child, named Value, which has no children of its own, and the
        // item may carry no attributes. <Language><Value>0</Value></Language> passes; a second
        // Value beside the first does not.
        if (value == nullptr || !value->children.empty() || !item.attributes.isEmpty() ||
            item.children.size() != 1) {
            strError = QStringLiteral("an item is not one Value element");
            return false;
        }
        // Counted in QString's UTF-16 units, not in bytes of the file; 8192 still passes.
        if (value->strText.size() > kMaxSetupValueChars) {
            strError = QStringLiteral("an item's value is too long");
            return false;
        }
        if (!IsElementName(item.strName)) {
            strError = QStringLiteral("an item's name is not a key name");
            return false;
        }
        // Refused rather than merged, since Find would only ever return the first of two.
        if (doc.Find(item.strName) != nullptr) {
            strError = QStringLiteral("an item appears twice");
            return false;
        }
        doc.items.emplace_back(item.strName, value->strText);
    }
    out = std::move(doc);
    strError.clear();
    return true;
}

QByteArray FormatSetupXml(const SetupXmlDocument &document)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + QLatin1String(kRoot);
    if (document.bHasVersion) {
        // An empty array marks failure; a successful result is never empty, as it holds at least
        // the root element.
        if (!Widgetry::IsXmlText(document.strVersion))
            return QByteArray();
        // The flag is true for text inside the quoted attribute and false for element text further
        // down.
        text += QStringLiteral(" Version=\"") + Widgetry::EscapeXml(document.strVersion, true) + QLatin1Char('"');
    }
    text += QStringLiteral(">\n");
    for (const auto &item : document.items) {
        // The name goes into the tags unescaped, so it has to pass the check first. One bad item
        // drops the whole text, so a caller never gets part of a document.
        if (!IsElementName(item.first) || !Widgetry::IsXmlText(item.second))
            return QByteArray();
        text += QStringLiteral("  <") + item.first + QStringLiteral("><Value>") + Widgetry::EscapeXml(item.second, false) +
                QStringLiteral("</Value></") + item.first + QStringLiteral(">\n");
    }
    text += QStringLiteral("</") + QLatin1String(kRoot) + QStringLiteral(">\n");
    return text.toUtf8();
}

} // namespace ViewBroker
