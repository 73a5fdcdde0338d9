#include "ConfigUpgradeManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CloudValuesFile.h"
#include "schemashift/DataEncryptionMgr.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/DBVersion.h"
#include "viewbroker/DataEncryptionConfigMgr.h"
#include "viewbroker/ImportTakeOver.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"
#include "widgetry/GenericDS.h"
#include "widgetry/TargetPath.h"
#include "zezoz/EncryptAES.h"
#include "zezoz/Log.h"

namespace Talvix {

namespace {

#define kSource "ui/TalvixApplication/ConfigUpgradeManager"
const char kLogger[] = "Talvix.CConfigUpgradeManager";

const char kSetup[] = "Setup.xml";
const char kMaintainSetup[] = "maintain/Setup.xml";
const char kSetupBenchmark[] = "maintain/Setup.xml.benchmark";
const char kDESetup[] = "DESetup.xml";
const char kMaintainDESetup[] = "maintain/DESetup.xml";
const char kDESetupBenchmark[] = "maintain/DESetup.xml.benchmark";
const char kLayout[] = "WidgetLayout/CustomWidgetLayout.xml";
const char kMaintainLayout[] = "maintain/WidgetLayout/CustomWidgetLayout.xml";
const char kValue[] = "Value";
const char kVersion[] = "Version";

const char kCopyBenchmarkFailed[] = "Failed to copy benchmark xml, benchmark xml is not existed.";
const char kCopyLayoutFailed[] = "Failed to copy the widget layout of an import into WidgetLayout.";
const char kDESetupFailed[] = "Failed to copy or write DESetup.xml.";
const char kReplaceFailed[] = "Failed to replace xml, unable to copy xml.";

// Items never taken over from a maintain copy: the language, the skin, the
// layout plug-in and the edition among them.
const int kKeptItems[] = {0, 1, 2, 3, 7, 8, 6};

std::mutex g_faultMutex;
CConfigUpgradeManager::FileFault g_fault;

using Zezoz::Encrypt::AESParams;

Zezoz::details::CLog *Log()
{
    return Zezoz::CSingleton<Zezoz::details::CLog>::Instance();
}

void LogError(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Log()->Error(kLogger, text, where);
}

QString Path(const char *name)
{
    return Widgetry::GetTargetPathFile(QLatin1String(name));
}

std::string Native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// What this upgrade must tell the operator, each once: places of the
// program folder that are not the program's own, and copies of an import
// that were not taken over or not removed. GUI thread, as the manager.
QStringList g_notices;
// The refusals among them.
QStringList g_refusals;

void Tell(const QString &text)
{
    if (!g_notices.contains(text))
        g_notices << text;
}

QString NotTakenText(const char *name)
{
    return QStringLiteral("The configuration file %1 of an import could not be taken over: it stays in the program "
                          "folder and is tried again at the next start.")
        .arg(QLatin1String(name));
}

QString NotRemovedText(const char *name)
{
    return QStringLiteral("The configuration file %1 of an import was taken over but could not be removed: the next "
                          "start takes it over again.")
        .arg(QLatin1String(name));
}

// The place of the program folder at path: one that is not the program's
// own, or cannot be looked at, is told, and is neither there to read nor
// free to write. A working file may be the operator's link: used through it.
ViewBroker::CProgramPlace Look(const QString &path)
{
    const ViewBroker::CProgramPlace place =
        ViewBroker::InspectProgramPath(Widgetry::GetTargetPath(), path, ViewBroker::PlaceKind::kFile);
    if (place.state == ViewBroker::PlaceState::kForeign || place.state == ViewBroker::PlaceState::kUnreachable) {
        const QString refusal = ViewBroker::ProgramPlaceText(place, Native(path)) + QLatin1Char('.');
        Tell(refusal);
        if (!g_refusals.contains(refusal))
            g_refusals << refusal;
    }
    return place;
}

bool Exists(const QString &path)
{
    return Look(path).IsOwn();
}

// A takeover that a kill cut off, found by the last UpgradeConfigFiles: the
// copies in maintain/ are its own until the database check's recovery has
// finished or undone it (the step runs again after a takeover it finished).
bool g_takeOverUnderWay = false;

// Whether an import's copy in maintain/ is there to take over.
bool MaintainCopy(const QString &path)
{
    return !g_takeOverUnderWay && Exists(path);
}

bool Faulted(const char *operation, const QString &path)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_fault && g_fault(QLatin1String(operation), path);
}

// The private-file writer's flags for a place: a working file is written
// through a link of the operator's, which stays.
int WriteFlags(const ViewBroker::CProgramPlace &place)
{
    return place.working ? VYR_PRIVATE_THROUGH_LINK : 0;
}

// Copies through the private-file writer: the target is the old file or the
// whole copy, never a part. Makes the target's folder when it is missing.
// A copy of the restore's is never read through a link, not even one put
// there after it was looked at; a working file or shipped default is read
// as the operator laid it out.
// why, when given, gets what failed.
bool CopyFile(const QString &from, const QString &to, const char *operation = "copy", QString *why = nullptr)
{
    const auto fail = [why](const QString &text) {
        if (why != nullptr)
            *why = text;
        return false;
    };
    if (Faulted(operation, to))
        return fail(QString::fromLocal8Bit(std::strerror(EIO)));
    const ViewBroker::CProgramPlace source = Look(from);
    if (!source.IsOwn())
        return fail(source.state == ViewBroker::PlaceState::kMissing ? QString::fromLocal8Bit(std::strerror(ENOENT))
                                                                     : ViewBroker::ProgramPlaceText(source, Native(from)));
    const ViewBroker::CProgramPlace target = Look(to);
    if (!target.MayWrite())
        return fail(ViewBroker::ProgramPlaceText(target, Native(to)));
    QDir().mkpath(QFileInfo(to).absolutePath());
    const int flags = (source.working ? 0 : VYR_PRIVATE_SOURCE_NO_FOLLOW) | WriteFlags(target);
    if (VYR_CopyFilePrivately(Native(from).c_str(), Native(to).c_str(), flags) == 0)
        return true;
    return fail(QString::fromLocal8Bit(std::strerror(VYR_GetLastError())));
}

// Why the shipped default could not be copied to the working file's place:
// the old text for a default that is not there, else what failed.
QString DefaultCopyFailure(const QString &benchmark, const char *to, const QString &why)
{
    if (Look(benchmark).state == ViewBroker::PlaceState::kMissing)
        return QLatin1String(kCopyBenchmarkFailed);
    return QStringLiteral("Failed to copy the shipped default %1 to %2: %3.")
        .arg(QLatin1String(kSetupBenchmark), QLatin1String(to), why);
}

// Deletes the file; a working file's link stays, and the file it points to goes.
bool DeleteFile(const QString &path)
{
    if (Faulted("delete", path))
        return false;
    const ViewBroker::CProgramPlace place = Look(path);
    if (!place.IsOwn())
        return false;
    std::string file = Native(path);
    if (place.working && VYR_FollowLinks(Native(path).c_str(), &file) != 0)
        return false;
    return VYR_DeleteFile(file.c_str()) == 0;
}

bool Save(Widgetry::CGenericDS &document, const QString &path)
{
    if (Faulted("save", path))
        return false;
    const ViewBroker::CProgramPlace place = Look(path);
    return place.MayWrite() && document.SaveXML(path, WriteFlags(place));
}

QString Version(const Widgetry::CGenericDS &document)
{
    QString version;
    document.GetRoot()->GetAttribute(QLatin1String(kVersion), version);
    return version;
}

ViewBroker::CDBVersion DBVersion(const QString &text)
{
    return ViewBroker::CDBVersion(text.toStdString());
}

bool IsOneOf(const QString &name, const int *items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (name == ViewBroker::CClientConfigManager::GetKeyName(items[i]))
            return true;
    return false;
}

// The item's "Value" element, made when the item has none.
Widgetry::CGenericNode &ValueOf(Widgetry::CGenericNode &item)
{
    if (Widgetry::CGenericNode *value = item.GetChildByName(QLatin1String(kValue)))
        return *value;
    return item.AddChild(QLatin1String(kValue));
}

// Decodes text under from and seals it again under to; the process-wide
// parameters are to afterwards. An empty text stays empty.
bool Reencrypt(const QString &text, const AESParams &from, const AESParams &to, QString &out)
{
    if (text.isEmpty()) {
        out.clear();
        return true;
    }
    Zezoz::Encrypt::SetAESParams(from);
    std::string plain;
    const bool decoded = Zezoz::Encrypt::AESBase64Decode(text.toStdString(), plain);
    Zezoz::Encrypt::SetAESParams(to);
    std::string sealed;
    const bool ok = decoded && Zezoz::Encrypt::Base64AndAESEncode(plain, sealed);
    if (!plain.empty())
        std::fill(plain.begin(), plain.end(), '\0');
    if (ok)
        out = QString::fromStdString(sealed);
    return ok;
}

// Takes the item's value from source into target's item of the same name;
// cloud items re-encrypted from one set of parameters to the other when
// asked. A cloud value that does not decode is not taken.
void TakeValue(Widgetry::CGenericNode &target, const Widgetry::CGenericNode &source, bool bReencrypt,
               const AESParams &from, const AESParams &to)
{
    const Widgetry::CGenericNode *item = source.GetChildByName(target.GetName());
    const Widgetry::CGenericNode *value = item ? item->GetChildByName(QLatin1String(kValue)) : nullptr;
    QString text;
    if (value == nullptr || !value->GetValue(text))
        return;
    if (bReencrypt && IsCloudItem(target.GetName())) {
        QString sealed;
        if (!Reencrypt(text, from, to, sealed)) {
            LogError(Zezoz::FormatLogText("The value of item [%s] does not decode under the parameters it was "
                                          "written with; the item keeps its value.",
                                          target.GetName().toUtf8().constData()),
                     ZEZOZ_LOCATION(kSource, "void Talvix::TakeValue(Widgetry::CGenericNode &,const Widgetry::CGenericNode &,bool,const Zezoz::Encrypt::AESParams &,const Zezoz::Encrypt::AESParams &)"));
            return;
        }
        text = sealed;
    }
    ValueOf(target).SetValue(text);
}

// The twelve values of the program folder's setting file; false when the
// file cannot be read. Its values never reach the log.
bool ReadCloudValues(std::map<QString, std::string> &values)
{
    QFile file(Widgetry::GetTargetPathFile(QLatin1String(CConfigUpgradeManager::kSkyvaneOpenSDKAppFile)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ParseCloudValues(file.read(static_cast<qint64>(kMaxCloudValuesBytes) + 1), values);
}

} // namespace

void CConfigUpgradeManager::SetFileFaultForTest(FileFault fault)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_fault = std::move(fault);
}

bool CConfigUpgradeManager::UpgradeConfigFiles(QString &strError)
{
    strError.clear();
    g_notices.clear();
    g_refusals.clear();
    g_takeOverUnderWay = ViewBroker::takeover::IsTakeOverUnderWay(Native(Widgetry::GetTargetPath()));
    QStringList errors;
    // A layout that could not be taken over leaves the working one; the
    // data-encryption set-up and the client configuration still run.
    QString layoutError;
    bool ok = UpgradeWidgetLayout(layoutError);
    errors << layoutError;

    bool existed = false;
    QString stageError;
    if (UpgradeDataEncryptionFile(stageError, existed)) {
        SetUpDataEncryption(existed);
        stageError.clear();
        ok = UpgradeClientConfig(stageError) && ok;
    } else {
        ok = false;
    }
    errors << stageError;
    // A place that is not the program's own fails the upgrade whichever
    // stage met it, so that it is told at every start until it is mended.
    for (const QString &refusal : g_refusals) {
        if (!errors.contains(refusal))
            errors << refusal;
    }
    errors.removeAll(QString());
    strError = errors.join(QLatin1Char(' '));
    return ok && g_refusals.isEmpty();
}

QStringList CConfigUpgradeManager::GetNotices() const
{
    return g_notices;
}

bool CConfigUpgradeManager::UpgradeWidgetLayout(QString &strError)
{
    const QString maintain = Path(kMaintainLayout);
    if (!MaintainCopy(maintain))
        return true;
    if (!CopyFile(maintain, Path(kLayout))) {
        strError = QLatin1String(kCopyLayoutFailed);
        Tell(NotTakenText(kMaintainLayout));
        return false;
    }
    // Left there, it would replace the working layout at every start.
    if (!DeleteFile(maintain)) {
        strError = NotRemovedText(kMaintainLayout);
        Tell(strError);
        return false;
    }
    return true;
}

bool CConfigUpgradeManager::UpgradeDataEncryptionFile(QString &strError, bool &bExisted)
{
    const QString working = Path(kDESetup);
    bExisted = Exists(working) && !IsShippedTemplate(working);
    if (bExisted)
        return true;
    ViewBroker::CDataEncryptionConfigMgr config;
    if (!Exists(working) && !CopyFile(Path(kDESetupBenchmark), working)) {
        strError = QLatin1String(kDESetupFailed);
        return false;
    }
    if (Faulted("save", working) || !config.RegenerateConfig(Native(working))) {
        // The template holds no values; left in place it would pass for a
        // set-up at every later start.
        DeleteFile(working);
        strError = QLatin1String(kDESetupFailed);
        return false;
    }
    return true;
}

// A set-up that is the shipped template byte for byte holds no values: a
// first start was cut off between its copy and the writing of its values,
// and nothing can have been sealed with it. Its values are written now.
bool CConfigUpgradeManager::IsShippedTemplate(const QString &strPath)
{
    QByteArray working, shipped;
    int error = 0;
    using ViewBroker::WorkingRead;
    return ViewBroker::ReadWorkingFile(strPath, Widgetry::CGenericDS::kMaxBytes, working, error) == WorkingRead::kRead &&
           ViewBroker::ReadWorkingFile(Path(kDESetupBenchmark), Widgetry::CGenericDS::kMaxBytes, shipped, error) ==
               WorkingRead::kRead &&
           working == shipped;
}

void CConfigUpgradeManager::SetUpDataEncryption(bool bExisted)
{
    ViewBroker::CDataEncryptionConfigMgr config;
    const QString maintain = Path(kMaintainDESetup);
    const bool maintainPresent = MaintainCopy(maintain);
    AESParams maintainParams;
    std::string maintainKey;
    if (maintainPresent) {
        if (config.LoadConfig(Native(maintain))) {
            maintainParams = config.GetAESParams();
            maintainKey = config.GetDBSecret();
        } else {
            LogError("Failed to load the maintain copy of DESetup.xml.",
                     ZEZOZ_LOCATION(kSource, "void Talvix::CConfigUpgradeManager::SetUpDataEncryption(bool)"));
        }
    }
    if (!config.LoadConfig(Native(Path(kDESetup)))) {
        // It stays as it is (nothing of this run writes it), but what it
        // seals does not open in this run: the operator hears why.
        QByteArray text;
        int error = 0;
        const ViewBroker::WorkingRead read =
            ViewBroker::ReadWorkingFile(Path(kDESetup), Widgetry::CGenericDS::kMaxBytes, text, error);
        text.fill('\0');
        const QString why = read == ViewBroker::WorkingRead::kRead
                                ? QStringLiteral("\"%1\" in the program folder holds no whole data-encryption "
                                                 "set-up, and it is left as it is")
                                      .arg(QLatin1String(kDESetup))
                                : ViewBroker::WorkingFileNotRead(read, kDESetup, error);
        LogError(Zezoz::FormatLogText("Failed to load DESetup.xml: %s.", why.toUtf8().constData()),
                 ZEZOZ_LOCATION(kSource, "void Talvix::CConfigUpgradeManager::SetUpDataEncryption(bool)"));
        Tell(why + QStringLiteral(": the values of the configuration sealed with it cannot be opened in this run."));
    }
    const AESParams current = config.GetAESParams();
    const std::string key = config.GetDBSecret();
    const AESParams previous = Zezoz::Encrypt::SetAESParams(current);
    const bool maintainSetup = MaintainCopy(Path(kMaintainSetup));
    SchemaShift::CDataEncryptionMgr::Init(bExisted, current, key, maintainPresent, maintainParams, maintainKey,
                                          previous, maintainSetup);
    TableStore::CSQRuda3Conn::SetStaticKey(key);
}

bool CConfigUpgradeManager::UpgradeClientConfig(QString &strError)
{
    const QString working = Path(kSetup);
    const QString maintain = Path(kMaintainSetup);
    const QString benchmark = Path(kSetupBenchmark);
    const bool maintainPresent = MaintainCopy(maintain);
    // An import's copy that was taken but stays would be taken over again,
    // over whatever was changed since.
    QString notRemoved;
    const ViewBroker::PlaceState place = Look(working).state;
    if (place == ViewBroker::PlaceState::kForeign || place == ViewBroker::PlaceState::kUnreachable) {
        // Told as the place's refusal; nothing is made or taken over there.
        if (maintainPresent) {
            strError = NotTakenText(kMaintainSetup);
            Tell(strError);
        }
        return false;
    }
    if (place == ViewBroker::PlaceState::kMissing) {
        if (maintainPresent) {
            if (!CopyFile(maintain, working)) {
                strError = NotTakenText(kMaintainSetup);
                Tell(strError);
                return false;
            }
            if (DeleteFile(maintain))
                return true;
            strError = NotRemovedText(kMaintainSetup);
            Tell(strError);
            return false;
        }
        QString why;
        if (!CopyFile(benchmark, working, "copy", &why)) {
            strError = DefaultCopyFailure(benchmark, kSetup, why);
            return false;
        }
        if (WriteSkyvaneOpenSDKAppConfig(working))
            return true;
        strError = QStringLiteral("Failed to fill the cloud application's values into %1.").arg(QLatin1String(kSetup));
        return false;
    } else if (maintainPresent) {
        bool tryAgain = false;
        const bool merged = MergeMaintainConfig(maintain, working, tryAgain);
        // A merge that could not be made now (the working file could not be
        // read, or the merge not saved) is tried again at the next start.
        if (tryAgain) {
            strError = NotTakenText(kMaintainSetup);
            Tell(strError);
            return false;
        }
        if (!DeleteFile(maintain)) {
            notRemoved = NotRemovedText(kMaintainSetup);
            Tell(notRemoved);
        }
        if (!merged) {
            strError = notRemoved;
            return notRemoved.isEmpty();
        }
    }

    strError = notRemoved;
    // The merge with a newer default goes through maintain/Setup.xml: not
    // while a takeover's copy may stand there.
    if (g_takeOverUnderWay || !IsBenchmarkNewer(benchmark, working))
        return notRemoved.isEmpty();
    QString why;
    if (!CopyFile(benchmark, maintain, "copy", &why)) {
        strError = DefaultCopyFailure(benchmark, kMaintainSetup, why);
        return false;
    }
    // The unmerged default never replaces the working file: that would lose
    // every value of it.
    if (!MergeIntoNewDefault(working, maintain) || !CopyFile(maintain, working, "replace")) {
        strError = QLatin1String(kReplaceFailed);
        DeleteFile(maintain);
        return false;
    }
    DeleteFile(maintain);
    return notRemoved.isEmpty();
}

bool CConfigUpgradeManager::WriteSkyvaneOpenSDKAppConfig(const QString &strPath)
{
    Widgetry::CGenericDS document;
    if (!document.LoadXML(strPath)) {
        LogError(Zezoz::FormatLogText("Failed to load xml: [%s]", strPath.toUtf8().constData()),
                 ZEZOZ_LOCATION(kSource, "bool Talvix::CConfigUpgradeManager::WriteSkyvaneOpenSDKAppConfig(const QString &)"));
        return false;
    }
    FillSkyvaneOpenSDKAppValues(document);
    return Save(document, strPath);
}

void CConfigUpgradeManager::FinishConfigUpgrade()
{
    SchemaShift::CDataEncryptionMgr::UnInit();
    // An import's Setup.xml that waits for a later start is sealed under the
    // import's set-up: that set-up waits with it.
    if (MaintainCopy(Path(kMaintainSetup)))
        return;
    const QString maintain = Path(kMaintainDESetup);
    if (MaintainCopy(maintain) && !DeleteFile(maintain))
        LogError("Failed to delete the maintain copy of DESetup.xml; the next start reads it again.",
                 ZEZOZ_LOCATION(kSource, "void Talvix::CConfigUpgradeManager::FinishConfigUpgrade(void)"));
}

bool CConfigUpgradeManager::IsBenchmarkNewer(const QString &strBenchmark, const QString &strWorking)
{
    Widgetry::CGenericDS benchmark, working;
    if (!Exists(strBenchmark) || !Exists(strWorking) || !benchmark.LoadXML(strBenchmark) ||
        !working.LoadXML(strWorking))
        return false;
    return DBVersion(Version(benchmark)) > DBVersion(Version(working));
}

bool CConfigUpgradeManager::MergeMaintainConfig(const QString &strMaintain, const QString &strWorking,
                                                bool &bTryAgain)
{
    bTryAgain = false;
    if (!Exists(strMaintain))
        return false;
    if (!Exists(strWorking))
        return CopyFile(strMaintain, strWorking);
    // A working file that cannot be read now is no reason to drop the
    // import's copy: it waits, as the operator is told.
    QByteArray text;
    int error = 0;
    if (ViewBroker::ReadWorkingFile(strWorking, Widgetry::CGenericDS::kMaxBytes, text, error) !=
        ViewBroker::WorkingRead::kRead) {
        bTryAgain = true;
        return false;
    }
    Widgetry::CGenericDS maintain, working;
    if (!maintain.LoadXML(strMaintain) || !working.LoadXMLFromMemory(text.constData(), static_cast<size_t>(text.size())))
        return false;
    if (DBVersion(Version(maintain)) > DBVersion(Version(working)))
        return false;

    using SchemaShift::CDataEncryptionMgr;
    const AESParams current = CDataEncryptionMgr::GetAESParams();
    const AESParams maintainParams = CDataEncryptionMgr::GetMaintainAESParams();
    const bool reencrypt = !maintainParams.IsSet() || maintainParams != current;
    const AESParams from = maintainParams.IsSet() ? maintainParams : CDataEncryptionMgr::GetDefaultAESParams();

    Widgetry::CGenericNode *root = working.GetRoot();
    for (int i = 0; i < root->GetChildrenCount(); ++i) {
        Widgetry::CGenericNode &item = *root->GetChild(i);
        if (!IsOneOf(item.GetName(), kKeptItems, sizeof kKeptItems / sizeof kKeptItems[0]))
            TakeValue(item, *maintain.GetRoot(), reencrypt, from, current);
    }
    Zezoz::Encrypt::SetAESParams(current);
    bTryAgain = !Save(working, strWorking);
    return !bTryAgain;
}

bool CConfigUpgradeManager::MergeIntoNewDefault(const QString &strOld, const QString &strFresh)
{
    if (!Exists(strOld))
        return false;
    if (!Exists(strFresh))
        return CopyFile(strOld, strFresh);
    Widgetry::CGenericDS old, fresh;
    if (!old.LoadXML(strOld) || !fresh.LoadXML(strFresh))
        return false;
    const ViewBroker::CDBVersion oldVersion = DBVersion(Version(old));
    if (oldVersion > DBVersion(Version(fresh)))
        return true;

    using SchemaShift::CDataEncryptionMgr;
    const bool reencrypt = oldVersion < ViewBroker::CDBVersion("2.7.0.1");
    const AESParams current = CDataEncryptionMgr::GetAESParams();
    Widgetry::CGenericNode *root = fresh.GetRoot();
    for (int i = 0; i < root->GetChildrenCount(); ++i)
        TakeValue(*root->GetChild(i), *old.GetRoot(), reencrypt, CDataEncryptionMgr::GetDefaultAESParams(), current);
    Zezoz::Encrypt::SetAESParams(current);
    if (oldVersion < ViewBroker::CDBVersion("2.6.2.0"))
        FillSkyvaneOpenSDKAppValues(fresh);
    return Save(fresh, strFresh);
}

bool CConfigUpgradeManager::FillSkyvaneOpenSDKAppValues(Widgetry::CGenericDS &document)
{
    std::map<QString, std::string> values;
    if (!ReadCloudValues(values)) {
        LogError(Zezoz::FormatLogText("Failed to read the cloud application values [%s].",
                                      CConfigUpgradeManager::kSkyvaneOpenSDKAppFile),
                 ZEZOZ_LOCATION(kSource, "bool Talvix::CConfigUpgradeManager::FillSkyvaneOpenSDKAppValues(Widgetry::CGenericDS &)"));
        return true;
    }
    Widgetry::CGenericNode *root = document.GetRoot();
    for (int i = 0; root && i < root->GetChildrenCount(); ++i) {
        Widgetry::CGenericNode &item = *root->GetChild(i);
        const auto value = values.find(item.GetName());
        if (value == values.end())
            continue;
        QString text;
        const Widgetry::CGenericNode *current = item.GetChildByName(QLatin1String(kValue));
        if (current && (!current->GetValue(text) || !text.isEmpty()))
            continue; // an item that holds a value keeps it
        std::string sealed;
        if (!Zezoz::Encrypt::Base64AndAESEncode(value->second, sealed)) {
            LogError(Zezoz::FormatLogText("Failed to encrypt the value of item [%s].",
                                          item.GetName().toUtf8().constData()),
                     ZEZOZ_LOCATION(kSource, "bool Talvix::CConfigUpgradeManager::FillSkyvaneOpenSDKAppValues(Widgetry::CGenericDS &)"));
            continue;
        }
        ValueOf(item).SetValue(QString::fromStdString(sealed));
    }
    return true;
}

} // namespace Talvix
