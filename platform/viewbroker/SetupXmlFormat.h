#pragma once
// The client configuration document "Setup.xml":
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <ClientConfig Version="2.7.0.1">
//     <Language><Value>0</Value></Language>
//     ...
//   </ClientConfig>
//
// Each item is a child element of the root named by its key name
// (CClientConfigManager::GetKeyName), holding a child "Value" whose text is
// the item's value. The Version attribute may be missing.
#include <cstddef>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

namespace ViewBroker {

struct SetupXmlDocument
{
    bool bHasVersion = false;
    QString strVersion;
    // Key name and value, in document order; names are unique.
    std::vector<std::pair<QString, QString>> items;

    const QString *Find(const QString &strName) const;
    void Set(const QString &strName, const QString &strValue);
};

constexpr int kMaxSetupItems = 512;
constexpr int kMaxSetupValueChars = 8192;

// Parses a whole document; false, with a reason in strError that never
// quotes the document, for anything outside the format or its bounds.
bool ParseSetupXml(const char *pData, size_t nSize, SetupXmlDocument &out, QString &strError);

// The document text (UTF-8); empty when a name is no element name or a text
// holds a character XML cannot carry.
QByteArray FormatSetupXml(const SetupXmlDocument &document);

} // namespace ViewBroker
