/*
 * Keeps numbered client settings in memory and in an XML file. A load reads and parses without the
 * lock, then replaces path, items and file state together. That state decides what a later save
 * may do: write, move a damaged file aside first, or refuse. A save changes a copy of the items,
 * which becomes current once the file is written. The getters turn a number into an element name
 * and hand out copies, so their callers hold no lock. Load before saving, since a save writes out
 * the items in memory and not those on disk.
 */
#include "viewbroker/ClientConfigManager.h"

#include <cstdio>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"
#include "widgetry/GenericDS.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace ViewBroker {

namespace {

const char kLogger[] = "ViewBroker.CClientConfigManager";
#define kSource "platform/viewbroker/ClientConfigManager"
// Written out by hand for the log locations, so a change of the method's signature has to be
// repeated here.
#define kLoadSignature "bool ViewBroker::CClientConfigManager::LoadConfigXml(const QString &)"
#define kSaveSignature "bool ViewBroker::CClientConfigManager::SaveConfigXml(int,const QString &,bool)"

Zezoz::CLog *Log() { return Zezoz::CSingleton<Zezoz::CLog>::Instance(); }

// Guards the hook, which belongs to no instance, and is apart from the per-object m_mutex.
std::mutex g_saveHookMutex;
CClientConfigManager::SaveHook g_saveHook;

int ToInt(const QString &text)
{
    // Blanks around the number are accepted: " 12 " is 12. Both "12a" and "99999999999", which
    // overflows, give 0, so a caller cannot tell a bad value from a real 0.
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
    // For numbers without a case above: 3 gives "Item3" and 127 gives "Item127", while -1 and 128
    // were turned away with an empty name. These names are what the file is searched for, so
    // changing one loses the value stored under it.
    return QStringLiteral("Item%1").arg(nKey);
}

bool CClientConfigManager::LoadConfigXml(const QString &strPath)
{
    SetupXmlDocument document;
    bool loaded = false;
    FileState state = FileState::kUsable;
    QString leftText, shownText;
    QByteArray data;
    int error = 0;
    const QByteArray path = QFile::encodeName(strPath);
    const std::string name = QFile::encodeName(QFileInfo(strPath).fileName()).toStdString();
    const WorkingRead read = ReadWorkingFile(strPath, Widgetry::CGenericDS::kMaxBytes, data, error);
    switch (read) {
    // The state stays kUsable, so a later save may create the file.
    case WorkingRead::kMissing:
        Log()->Info(kLogger,
                    Zezoz::FormatLogText("No client configuration at [%s]; defaults used.", path.constData()),
                    ZEZOZ_LOCATION(kSource, kLoadSignature));
        break;
    case WorkingRead::kUnreadable:
    case WorkingRead::kWrongKind: {
        // Not damaged: whatever it holds stays as it is, and no save of
        // this run replaces it.
        state = FileState::kLeftAsItIs;
        leftText = WorkingFileNotRead(read, name, error);
        // The wrong kind is said as the start's look at the place says it.
        shownText = read == WorkingRead::kUnreadable
                        ? leftText + QStringLiteral(": the default settings apply, and no change of them is saved "
                                                    "in this run.")
                        : leftText + QLatin1Char('.');
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to read the client configuration [%s]: %s; defaults used.",
                                          path.constData(), leftText.toUtf8().constData()),
                     ZEZOZ_LOCATION(kSource, kLoadSignature));
        break;
    }
    case WorkingRead::kRead: {
        QString why;
        loaded = ParseSetupXml(data.constData(), static_cast<size_t>(data.size()), document, why);
        if (loaded)
            break;
        state = FileState::kDamaged;
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to read the client configuration [%s]: %s; defaults used.",
                                          path.constData(), why.toUtf8().constData()),
                     ZEZOZ_LOCATION(kSource, kLoadSignature));
        break;
    }
    }
    if (loaded) {
        // The version type keeps its earlier value when the load fails or the item is missing;
        // text that is no number sets it to 0.
        if (const QString *version = document.Find(GetKeyName(kKeyVersionType)))
            m_versionType.store(ToInt(*version));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // One lock covers them all, so a save cannot pair the new path with the old items. The path is
    // kept after a failed load too; the state then tells SaveConfigXml how to treat the file
    // there.
    m_strPath = strPath;
    m_document = std::move(document);
    m_fileState = state;
    m_strLeftText = leftText;
    m_strShownText = shownText;
    return loaded;
}

QString CClientConfigManager::GetLeftAsItIsText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strShownText;
}

bool CClientConfigManager::SaveConfigXml(int nKey, const QString &strValue, bool)
{
    const QString name = GetKeyName(nKey);
    if (name.isEmpty())
        return false;
    // Copied under its mutex but called with neither mutex held, so the hook may read the
    // configuration or replace itself without a deadlock.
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
    // Held to the end, through the file work: of two saves the second starts from the first one's
    // items, and neither loses the other's change. Getters wait meanwhile.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_strPath.isEmpty())
        m_strPath = Widgetry::GetTargetPathFile(QStringLiteral("Setup.xml"));
    // Changing a copy lets the failure returns below leave the current items as they were.
    SetupXmlDocument document = m_document;
    document.Set(name, strValue);
    const QByteArray text = FormatSetupXml(document);
    // Empty text means the document could not be put into the file's form; giving up here comes
    // before the file is touched.
    if (text.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(m_strPath);
    const auto refuse = [&](const QString &why) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to write the client configuration [%s]: %s.", path.constData(),
                                          why.toUtf8().constData()),
                     ZEZOZ_LOCATION(kSource, kSaveSignature));
        return false;
    };
    // A file the load could not read is the operator's to mend: never
    // replaced in this run, not even once it could be read.
    if (m_fileState == FileState::kLeftAsItIs)
        return refuse(m_strLeftText);
    // The one place first: what is no file of the program's there (a
    // folder, one that cannot be looked at) is neither moved nor written over.
    const QFileInfo info(m_strPath);
    const std::string fileName = QFile::encodeName(info.fileName()).toStdString();
    const CProgramPlace place =
        InspectProgramPlace(QFile::encodeName(info.absolutePath()).toStdString(), fileName, PlaceKind::kFile);
    if (!place.MayWrite())
        return refuse(ProgramPlaceText(place, fileName));
    if (m_fileState == FileState::kDamaged && place.IsOwn()) {
        // Kept for whoever wants to see what was there: the file itself, a
        // link the operator made to it stays.
        std::string file, kept;
        // There are three outcomes. Both calls succeed; or the second fails but names the kept
        // file, which was moved without being surely on the disk; or kept is empty and nothing was
        // moved. The first two go on to the write, the last gives up so that the damaged content
        // is not overwritten.
        const bool keptForGood = VYR_FollowLinks(path.constData(), &file) == 0 && VYR_KeepAsBad(file.c_str(), &kept) == 0;
        // Fetched at once, before the logging below could change it.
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
    // Set before the write because a damaged file is out of the way by now: if the write fails,
    // the next save does not try to move it aside again.
    m_fileState = FileState::kUsable;
    if (VYR_WritePrivateFile(path.constData(), text.constData(), static_cast<size_t>(text.size()),
                             VYR_PRIVATE_THROUGH_LINK) != 0) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to write the client configuration [%s].",
                                          path.constData()),
                     ZEZOZ_LOCATION(kSource, kSaveSignature));
        return false;
    }
    // Memory follows the file, so a value whose write failed is not reported as stored.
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
    // Copied under the lock, so the item a caller holds does not change with later saves. An
    // element present with empty text still gives an item, unlike a missing one.
    return std::make_shared<const CClientConfigItem>(name, *value);
}

int CClientConfigManager::GetClientLanguage() const
{
    // GetClientConfig takes m_mutex itself, and that mutex is not recursive, so it must not be
    // locked here first.
    const auto item = GetClientConfig(kKeyLanguage);
    return item ? ToInt(item->GetValue()) : 0;
}

bool CClientConfigManager::IsMiniDumpWithHeap() const
{
    const auto item = GetClientConfig(kKeyMiniDumpWithHeap);
    if (!item)
        return false;
    const QString value = item->GetValue().trimmed();
    // "1" and " TRUE " switch it on; "2" or "yes" leave it off.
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
    // Changes the list in memory alone; no file is written.
    m_languages = languages;
}

} // namespace ViewBroker
