#pragma once
// The client configuration of the UI data controller: the items of
// "Setup.xml" addressed by number, and which edition of the product this
// client is. Reached through Widgetry::CUiSingleton<CClientConfigManager>.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>

#include "viewbroker/SetupXmlFormat.h"

namespace ViewBroker {

// One item of the client configuration.
class CClientConfigItem
{
public:
    CClientConfigItem(QString strKeyName, QString strValue)
        : m_strKeyName(std::move(strKeyName)), m_strValue(std::move(strValue))
    {
    }
    const QString &GetKeyName() const { return m_strKeyName; }
    const QString &GetValue() const { return m_strValue; }

private:
    QString m_strKeyName;
    QString m_strValue;
};

class CClientConfigManager
{
public:
    // Item numbers the program reads.
    enum Key {
        kKeyLanguage = 0,
        kKeyMiniDumpWithHeap = 5,
        kKeyVersionType = 6,
        kKeySkin = 7,
        kKeyLayoutPlugin = 8,
    };
    static constexpr int kMaxKey = 127;

    // The element name of item nKey in "Setup.xml"; empty outside 0 to kMaxKey.
    static QString GetKeyName(int nKey);

    // Reads the configuration file at strPath (the program passes "Setup.xml"
    // of the program folder) and remembers the path for SaveConfigXml. A
    // missing file, or one that cannot be used (logged at level Error),
    // leaves no items: every caller then keeps its defaults. False in both
    // cases.
    bool LoadConfigXml(const QString &strPath);
    // What the operator must be told of the file the last load found but
    // could not read (permissions, an I/O error, no regular file there): it
    // is left as it is for this run. Empty otherwise.
    QString GetLeftAsItIsText() const;
    // Stores the item's value and writes the whole file (atomically, mode
    // 0600, through a link the operator made; a file there that was read
    // but did not parse is kept aside as "<file>.bad", numbered after
    // earlier ones, first). False, with the item unchanged, when nKey has no
    // name, the value cannot be written, the file is left as it is (see
    // GetLeftAsItIsText), the one place refuses what is there, or the write
    // fails. bNotify is taken as given; nothing here observes the
    // configuration.
    bool SaveConfigXml(int nKey, const QString &strValue, bool bNotify);

    // Test aid: a hook asked before every SaveConfigXml writes; when it
    // answers false the save fails and writes nothing. An empty hook
    // returns to plain saving.
    using SaveHook = std::function<bool(int nKey, const QString &strValue)>;
    static void SetSaveHookForTest(const SaveHook &hook);

    // The item, or null when the configuration has none of that number.
    std::shared_ptr<const CClientConfigItem> GetClientConfig(int nKey) const;
    // Item 0 read as a decimal number; 0 when missing or no number.
    int GetClientLanguage() const;
    // The language types the client offers, in menu order: English (0) and
    // Chinese (1) unless set otherwise (tests).
    std::vector<int> GetClientLanguages() const;
    void SetClientLanguages(const std::vector<int> &languages);

    // Item 5 is "1" or "true".
    bool IsMiniDumpWithHeap() const;

    // 1: the OEM edition; any other value: the product's own edition. Item 6
    // of a loaded file sets it; tests may set it too.
    int GetVersionType() const { return m_versionType.load(); }
    void SetVersionType(int versionType) { m_versionType.store(versionType); }

private:
    mutable std::mutex m_mutex; // guards the members below
    QString m_strPath;
    SetupXmlDocument m_document;
    enum class FileState {
        kUsable,     // read, or missing: the next save writes it
        kDamaged,    // read but did not parse: kept aside at the next save
        kLeftAsItIs, // could not be read: no save replaces it
    };
    FileState m_fileState = FileState::kUsable;
    QString m_strLeftText;  // kLeftAsItIs: why, for the log
    QString m_strShownText; // kLeftAsItIs: what the operator is told
    std::atomic<int> m_versionType{0};
    std::vector<int> m_languages{0, 1};
};

} // namespace ViewBroker
