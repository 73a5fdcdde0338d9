#include "viewbroker/ClientConfigManager.h"

#include <cstdio>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include "vyr/vyr.h"
#include "widgetry/GenericDS.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace ViewBroker {

namespace {

const char kLogger[] = "ViewBroker.CClientConfigManager";
#define kSource "platform/viewbroker/ClientConfigManager"
#define kLoadSignature "bool ViewBroker::CClientConfigManager::LoadConfigXml(const QString &)"
#define kSaveSignature "bool ViewBroker::CClientConfigManager::SaveConfigXml(int,const QString &,bool)"

Zezoz::CLog *Log() { return Zezoz::CSingleton<Zezoz::CLog>::Instance(); }

std::mutex g_saveHookMutex;
CClientConfigManager::SaveHook g_saveHook;

int ToInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QString CClientConfigManager::GetKeyName(int nKey)
{
    switch (nKey) {
    case kKeyLanguage:
        return QStringLiteral("Language");
    case kKeyMiniDumpWithHeap:
        return QStringLiteral("MiniDumpWithHeap");
    case kKeyVersionType:
        return QStringLiteral("VersionType");
    case kKeySkin:
        return QStringLiteral("Skin");
    case kKeyLayoutPlugin:
        return QStringLiteral("LayoutPlugin");
    default:
        break;
    }
    if (nKey < 0 || nKey > kMaxKey)
        return QString();
    return QStringLiteral("Item%1").arg(nKey);
}

bool CClientConfigManager::LoadConfigXml(const QString &strPath)
{
    SetupXmlDocument document;
    bool loaded = false;
    bool unreadable = false;
    QString error;
    QFile file(strPath);
    if (!file.exists()) {
        Log()->Info(kLogger,
                    Zezoz::FormatLogText("No client configuration at [%s]; defaults used.",
                                         strPath.toUtf8().constData()),
                    ZEZOZ_LOCATION(kSource, kLoadSignature));
    } else {
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot open the file");
        } else {
            const QByteArray data = file.read(static_cast<qint64>(Widgetry::CGenericDS::kMaxBytes) + 1);
            loaded = ParseSetupXml(data.constData(), static_cast<size_t>(data.size()), document, error);
        }
        unreadable = !loaded;
        if (unreadable)
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to read the client configuration [%s]: %s; "
                                              "defaults used.",
                                              strPath.toUtf8().constData(),
                                              error.toUtf8().constData()),
                         ZEZOZ_LOCATION(kSource, kLoadSignature));
    }
    if (loaded) {
        if (const QString *version = document.Find(GetKeyName(kKeyVersionType)))
            m_versionType.store(ToInt(*version));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strPath = strPath;
    m_document = std::move(document);
    m_bUnreadable = unreadable;
    return loaded;
}

bool CClientConfigManager::SaveConfigXml(int nKey, const QString &strValue, bool)
{
    const QString name = GetKeyName(nKey);
    if (name.isEmpty())
        return false;
    SaveHook hook;
    {
        std::lock_guard<std::mutex> lock(g_saveHookMutex);
        hook = g_saveHook;
    }
    if (hook && !hook(nKey, strValue)) {
        Log()->Error(kLogger, "Failed to write the client configuration (refused by the test hook).",
                     ZEZOZ_LOCATION(kSource, kSaveSignature));
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_strPath.isEmpty())
        m_strPath = Widgetry::GetTargetPathFile(QStringLiteral("Setup.xml"));
    SetupXmlDocument document = m_document;
    document.Set(name, strValue);
    const QByteArray text = FormatSetupXml(document);
    if (text.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(m_strPath);
    if (m_bUnreadable && QFileInfo::exists(m_strPath)) {
        // Kept for whoever wants to see what was there: the file itself, a
        // link the operator made to it stays.
        std::string file, kept;
        const bool keptForGood = VYR_FollowLinks(path.constData(), &file) == 0 && VYR_KeepAsBad(file.c_str(), &kept) == 0;
        const int error = VYR_GetLastError();
        if (!keptForGood && kept.empty()) {
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to keep the unreadable client configuration [%s] aside (%s); "
                                              "it is left as it is.",
                                              path.constData(), std::strerror(error)),
                         ZEZOZ_LOCATION(kSource, kSaveSignature));
            return false;
        }
        if (keptForGood)
            Log()->Warn(kLogger,
                        Zezoz::FormatLogText("The unreadable client configuration [%s] is kept as [%s].",
                                             path.constData(), kept.c_str()),
                        ZEZOZ_LOCATION(kSource, kSaveSignature));
        else
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("The unreadable client configuration [%s] is kept as [%s], but this "
                                              "could not be written to the disk (%s), so after a power cut it may be "
                                              "back under its own name.",
                                              path.constData(), kept.c_str(), std::strerror(error)),
                         ZEZOZ_LOCATION(kSource, kSaveSignature));
    }
    m_bUnreadable = false;
    if (VYR_WritePrivateFile(path.constData(), text.constData(), static_cast<size_t>(text.size()),
                             VYR_PRIVATE_THROUGH_LINK) != 0) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to write the client configuration [%s].",
                                          path.constData()),
                     ZEZOZ_LOCATION(kSource, kSaveSignature));
        return false;
    }
    m_document = std::move(document);
    return true;
}

void CClientConfigManager::SetSaveHookForTest(const SaveHook &hook)
{
    std::lock_guard<std::mutex> lock(g_saveHookMutex);
    g_saveHook = hook;
}

std::shared_ptr<const CClientConfigItem> CClientConfigManager::GetClientConfig(int nKey) const
{
    const QString name = GetKeyName(nKey);
    if (name.isEmpty())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString *value = m_document.Find(name);
    if (value == nullptr)
        return nullptr;
    return std::make_shared<const CClientConfigItem>(name, *value);
}

int CClientConfigManager::GetClientLanguage() const
{
    const auto item = GetClientConfig(kKeyLanguage);
    return item ? ToInt(item->GetValue()) : 0;
}

bool CClientConfigManager::IsMiniDumpWithHeap() const
{
    const auto item = GetClientConfig(kKeyMiniDumpWithHeap);
    if (!item)
        return false;
    const QString value = item->GetValue().trimmed();
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::vector<int> CClientConfigManager::GetClientLanguages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_languages;
}

void CClientConfigManager::SetClientLanguages(const std::vector<int> &languages)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_languages = languages;
}

} // namespace ViewBroker
