#include "ConfigUpgradeManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CloudValuesFile.h"
#include "schemashift/DataEncryptionMgr.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/DBVersion.h"
#include "viewbroker/DataEncryptionConfigMgr.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/Journal.h"
#include "viewbroker/takeover/Untaken.h"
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

using Zezoz::Encrypt::AESParams;

Zezoz::details::CLog *Log()
{
    return Zezoz::CSingleton<Zezoz::details::CLog>::Instance();
}

// What this start has logged: the step runs twice in a start that takes an
// import over, and says each thing once. GUI thread.
QStringList g_logged;

// Logs text at Error once a start.
void LogError(const std::string &text, const Zezoz::CLocationInfo &where)
{
    const QString logged = QString::fromStdString(text);
    if (g_logged.contains(logged))
        return;
    g_logged << logged;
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

QString NotTakenText(const char *name, const QString &why = QString())
{
    return QStringLiteral("The configuration file %1 of an import could not be taken over%2: it stays in the program "
                          "folder and is tried again at the next start.")
        .arg(QLatin1String(name), why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
}

// An import's copy in maintain/ that was read but is no configuration (a
// damaged copy, a note of the operator's) is nothing the program can take:
// it stays, with the set-up its values would be sealed under, for the
// operator to look at (README).
QString NoConfigurationText()
{
    return QStringLiteral("\"%1\" in the program folder is no configuration file: it is left as it is with \"%2\", "
                          "and nothing of it is taken over")
        .arg(QLatin1String(kMaintainSetup), QLatin1String(kMaintainDESetup));
}

// A working file that was read but is no configuration has nothing the
// import's values could be merged into: the import's copies wait for a start
// that finds one it can read, or none (README).
QString WorkingNoConfigurationText()
{
    return QStringLiteral("\"%1\" in the program folder is no configuration file: the import's \"%2\" is not merged "
                          "into it and waits as it is with \"%3\"")
        .arg(QLatin1String(kSetup), QLatin1String(kMaintainSetup), QLatin1String(kMaintainDESetup));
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

// Whether the copy at relative ("maintain/...") is a file of an import set
// aside that its take-back could not remove (the record the picture copy
// honours too): never taken over, since the program said it would not
// apply it. It goes now, and one that cannot go stays untaken, told at
// every start while it stands there. So does any copy while that record
// cannot be read.
bool TakeBackIfOfSetAside(const char *relative)
{
    const std::string place(relative);
    const size_t slash = place.rfind('/');
    const std::string in = place.substr(0, slash);
    const std::string name = place.substr(slash + 1);
    const std::string below = place.substr(std::strlen("maintain/"));
    ViewBroker::CProgramFolders folders(Native(Widgetry::GetTargetPath()));
    ViewBroker::CProgramPlace look;
    const int folder = folders.Open(in, false, look);
    struct stat st;
    if (folder < 0 || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    const QString shown = QString::fromStdString(place);
    const Zezoz::CLocationInfo where = ZEZOZ_LOCATION(kSource, "bool Talvix::TakeBackIfOfSetAside(const char *)");
    QString unread;
    switch (ViewBroker::takeover::LookUntaken(folders, folder, name, below, st, unread)) {
    case ViewBroker::takeover::Untaken::kNo:
        return false;
    case ViewBroker::takeover::Untaken::kUnread: {
        const QString text = QStringLiteral("The configuration file %1 of an import is not taken over at this start: "
                                            "%2. It waits as it is for a start that can read it.")
                                 .arg(shown, unread);
        LogError(text.toStdString(), where);
        Tell(text);
        return true;
    }
    case ViewBroker::takeover::Untaken::kYes:
        break;
    }
    int flushed = 0;
    const int error =
        ViewBroker::takeover::TakeOutUntaken(folders, folder, name, below, st, flushed);
    if (error != 0) {
        const QString text = QStringLiteral("The configuration file %1 is of an import set aside and is not taken "
                                            "over; it could not be taken back out of maintain/ (%2) and stays "
                                            "there.")
                                 .arg(shown, ViewBroker::ErrorText(error));
        // The step looks at the copy more than once in a start: logged once.
        LogError(text.toStdString(), where);
        Tell(text);
        return true;
    }
    const QString text =
        flushed == 0
            ? QStringLiteral("The configuration file %1 of an import set aside was taken back out of maintain/ and "
                             "is not taken over.")
                  .arg(shown)
            : QStringLiteral("The configuration file %1 of an import set aside was taken back out of maintain/ and "
                             "is not taken over, but this could not be written to the disk (%2).")
                  .arg(shown, ViewBroker::ErrorText(flushed));
    Log()->Warn(kLogger, text.toStdString(), where);
    Tell(text);
    return true;
}

// Whether an import's copy in maintain/ (relative to the program folder)
// is there to take over.
bool MaintainCopy(const char *relative)
{
    return !g_takeOverUnderWay && Exists(Path(relative)) && !TakeBackIfOfSetAside(relative);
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
bool CopyFile(const QString &from, const QString &to, QString *why = nullptr)
{
    const auto fail = [why](const QString &text) {
        if (why != nullptr)
            *why = text;
        return false;
    };
    const ViewBroker::CProgramPlace source = Look(from);
    if (!source.IsOwn())
        return fail(source.state == ViewBroker::PlaceState::kMissing ? ViewBroker::ErrorText(ENOENT)
                                                                     : ViewBroker::ProgramPlaceText(source, Native(from)));
    const ViewBroker::CProgramPlace target = Look(to);
    if (!target.MayWrite())
        return fail(ViewBroker::ProgramPlaceText(target, Native(to)));
    QDir().mkpath(QFileInfo(to).absolutePath());
    const int flags = (source.working ? 0 : VYR_PRIVATE_SOURCE_NO_FOLLOW) | WriteFlags(target);
    if (VYR_CopyFilePrivately(Native(from).c_str(), Native(to).c_str(), flags) == 0)
        return true;
    return fail(ViewBroker::ErrorText(VYR_GetLastError()));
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

// What the operator hears of a working file that was not read (read as
// ReadWorkingFile gave it, error with it). No closing full stop.
QString NotReadText(ViewBroker::WorkingRead read, const char *name, int error)
{
    if (read == ViewBroker::WorkingRead::kMissing)
        return QStringLiteral("\"%1\" is not in the program folder").arg(QLatin1String(name));
    return ViewBroker::WorkingFileNotRead(read, name, error);
}

// The twelve values of the program folder's setting file, read as every
// working file is (a FIFO there is never waited on); false with why when the
// file cannot be read (missing says it is not there). Its values never
// reach the log.
bool ReadCloudValues(std::map<QString, std::string> &values, QString &why, bool &missing)
{
    const char *name = CConfigUpgradeManager::kSkyvaneOpenSDKAppFile;
    QByteArray data;
    int error = 0;
    const ViewBroker::WorkingRead read = ViewBroker::ReadWorkingFile(Path(name), kMaxCloudValuesBytes, data, error);
    const bool parsed = read == ViewBroker::WorkingRead::kRead && ParseCloudValues(data, values);
    data.fill('\0');
    missing = read == ViewBroker::WorkingRead::kMissing;
    if (parsed)
        return true;
    why = read == ViewBroker::WorkingRead::kRead
              ? QStringLiteral("\"%1\" in the program folder is larger than %2 bytes")
                    .arg(QLatin1String(name))
                    .arg(kMaxCloudValuesBytes)
              : NotReadText(read, name, error);
    return false;
}

// What this run's reads of the working files that the sealed values of
// "Setup.xml" need found: "Setup.xml" itself, and "DESetup.xml", whose
// parameters open and seal those values. Each name maps to why it was not
// read, empty once it was read whole; a file this run did not read counts
// as not read.
std::map<std::string, QString> g_reads;

void NoteRead(const char *name, const QString &whyNot)
{
    g_reads[name] = whyNot;
}

// The files that another step of the start tells when they cannot be read
// (the working "Setup.xml", which the start reads next), so that what this
// step tells does not say it again.
std::set<std::string> g_toldElsewhere;

// The one rule for every merge that opens and seals again values of
// "Setup.xml" (an import's copy, a newer shipped default): it runs only when
// every working file it needs was read in this run, so that no value is
// dropped for want of its parameters. Empty then, else why not, for each
// file that was not read; names gets those files.
QStringList WhyNotRead(std::initializer_list<const char *> needs, QStringList *names = nullptr)
{
    QStringList whys;
    for (const char *name : needs) {
        const auto read = g_reads.find(name);
        if (read != g_reads.end() && read->second.isEmpty())
            continue;
        whys << (read == g_reads.end()
                     ? QStringLiteral("\"%1\" in the program folder was not read").arg(QLatin1String(name))
                     : read->second);
        if (names != nullptr)
            *names << QStringLiteral("\"%1\"").arg(QLatin1String(name));
    }
    return whys;
}

// The place of path in the program folder ("maintain/Setup.xml").
std::string RelativeOf(const QString &path)
{
    QString relative = path.mid(Widgetry::GetTargetPath().size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return Native(relative);
}

// Reads the file at path of the program folder through the program's one
// reader, as its place asks (ReadProgramPlace): data gets it when it was
// read. What this run found is noted by its place; a file that is there
// but was not read is never taken as missing, and when told it reaches the
// operator once, with its error, and the log.
ViewBroker::WorkingRead ReadFile(const QString &path, QByteArray &data, bool tell = true)
{
    const std::string relative = RelativeOf(path);
    int error = 0;
    const ViewBroker::WorkingRead read = ViewBroker::ReadProgramPlace(
        Native(Widgetry::GetTargetPath()), relative, Widgetry::CGenericDS::kMaxBytes, data, error);
    if (read == ViewBroker::WorkingRead::kRead || read == ViewBroker::WorkingRead::kMissing) {
        NoteRead(relative.c_str(), QString());
        return read;
    }
    const QString why = ViewBroker::WorkingFileNotRead(read, relative, error);
    NoteRead(relative.c_str(), why);
    if (!tell)
        g_toldElsewhere.insert(relative);
    if (tell) {
        LogError((why + QLatin1Char('.')).toStdString(),
                ZEZOZ_LOCATION(kSource, "ViewBroker::WorkingRead Talvix::ReadFile(const QString &,QByteArray &,bool)"));
        Tell(why + QLatin1Char('.'));
    }
    return read;
}

// Loads the document at path of the program folder (ReadFile); false when
// it was not read or is no document.
bool LoadDocument(Widgetry::CGenericDS &document, const QString &path, ViewBroker::WorkingRead *read = nullptr)
{
    QByteArray data;
    const ViewBroker::WorkingRead got = ReadFile(path, data);
    if (read != nullptr)
        *read = got;
    const bool loaded = got == ViewBroker::WorkingRead::kRead &&
                        document.LoadXMLFromMemory(data.constData(), static_cast<size_t>(data.size()));
    data.fill('\0');
    return loaded;
}

// Why an import's configuration files wait in maintain/ rather than being
// merged now: empty when every file the merge needs was read (the working
// files, and the import's copies that stand in maintain/).
QString WhyTheImportWaits()
{
    QStringList names;
    const QStringList whys = WhyNotRead({kSetup, kDESetup, kMaintainSetup, kMaintainDESetup}, &names);
    if (whys.isEmpty())
        return QString();
    // A reason this start has told already is not said twice, nor one
    // that another step of the start tells.
    QStringList untold;
    for (const QString &why : whys) {
        const bool told = std::any_of(g_notices.begin(), g_notices.end(),
                                      [&why](const QString &notice) { return notice.startsWith(why); });
        const bool toldElsewhere = std::any_of(g_toldElsewhere.begin(), g_toldElsewhere.end(),
                                               [&why](const std::string &name) { return g_reads[name] == why; });
        if (!told && !toldElsewhere)
            untold << why;
    }
    const QString waits = QStringLiteral("The configuration files of an import wait in maintain/ as they are, and a "
                                         "later start that can read %1 takes them over")
                              .arg(names.join(QStringLiteral(" and ")));
    return untold.isEmpty() ? waits + QLatin1Char('.')
                            : QStringLiteral("%1: %2.").arg(waits, untold.join(QStringLiteral("; ")));
}

// Whether an import's copy carries its cloud values sealed under other
// parameters than the working set-up's, and which (from).
bool ImportSealedUnder(AESParams &from)
{
    using SchemaShift::CDataEncryptionMgr;
    const AESParams maintainParams = CDataEncryptionMgr::GetMaintainAESParams();
    from = maintainParams.IsSet() ? maintainParams : CDataEncryptionMgr::GetDefaultAESParams();
    return !maintainParams.IsSet() || maintainParams != CDataEncryptionMgr::GetAESParams();
}

// An import's copy taken whole where no working file is: every item as the
// copy has it, its cloud values sealed again under the working set-up.
// False when it could not be read (noted: the import waits), is no
// configuration (noConfiguration set), or could not be written.
bool CopyResealed(const QString &from, const QString &to, bool &noConfiguration)
{
    noConfiguration = false;
    QByteArray text;
    if (ReadFile(from, text) != ViewBroker::WorkingRead::kRead)
        return false;
    Widgetry::CGenericDS copy;
    if (!copy.LoadXMLFromMemory(text.constData(), static_cast<size_t>(text.size()))) {
        noConfiguration = true;
        return false;
    }
    AESParams sealedUnder;
    if (ImportSealedUnder(sealedUnder)) {
        const AESParams current = SchemaShift::CDataEncryptionMgr::GetAESParams();
        Widgetry::CGenericDS source;
        if (!source.LoadXMLFromMemory(text.constData(), static_cast<size_t>(text.size())))
            return false;
        Widgetry::CGenericNode *root = copy.GetRoot();
        for (int i = 0; i < root->GetChildrenCount(); ++i) {
            Widgetry::CGenericNode &item = *root->GetChild(i);
            if (IsCloudItem(item.GetName()))
                TakeValue(item, *source.GetRoot(), true, sealedUnder, current);
        }
        Zezoz::Encrypt::SetAESParams(current);
    }
    return Save(copy, to);
}

} // namespace

CConfigUpgradeManager::CConfigUpgradeManager()
{
    // One manager a start: what it logged once is for this start.
    g_logged.clear();
}

bool CConfigUpgradeManager::UpgradeConfigFiles(QString &strError)
{
    strError.clear();
    g_notices.clear();
    g_refusals.clear();
    g_reads.clear();
    g_toldElsewhere.clear();
    // The import's copies are needed only where they stand: not read yet.
    NoteRead(kMaintainSetup, QString());
    NoteRead(kMaintainDESetup, QString());
    // What an earlier take-back could not remove and is gone since is
    // forgotten before any copy is taken: the next file at its place is not
    // the set aside's.
    ViewBroker::takeover::ForgetGoneUntaken(Native(Widgetry::GetTargetPath()));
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

QStringList CConfigUpgradeManager::GetLeftToTheLoad() const
{
    QStringList whys;
    for (const std::string &name : g_toldElsewhere) {
        const auto read = g_reads.find(name);
        if (read == g_reads.end() || read->second.isEmpty() || whys.contains(read->second))
            continue;
        // One this step told itself is not said again.
        const QString &why = read->second;
        if (std::none_of(g_notices.begin(), g_notices.end(),
                         [&why](const QString &notice) { return notice.startsWith(why); }))
            whys << why;
    }
    return whys;
}

bool CConfigUpgradeManager::UpgradeWidgetLayout(QString &strError)
{
    const QString maintain = Path(kMaintainLayout);
    if (!MaintainCopy(kMaintainLayout))
        return true;
    QString why;
    if (!CopyFile(maintain, Path(kLayout), &why)) {
        strError = QLatin1String(kCopyLayoutFailed);
        Tell(NotTakenText(kMaintainLayout, why));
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
    bExisted = Exists(working) && !IsShippedTemplate(working, Path(kDESetupBenchmark));
    if (bExisted)
        return true;
    ViewBroker::CDataEncryptionConfigMgr config;
    if (!Exists(working) && !CopyFile(Path(kDESetupBenchmark), working)) {
        strError = QLatin1String(kDESetupFailed);
        return false;
    }
    if (!config.RegenerateConfig(Native(working))) {
        // The template holds no values; left in place it would pass for a
        // set-up at every later start.
        DeleteFile(working);
        strError = QLatin1String(kDESetupFailed);
        return false;
    }
    return true;
}

// A working file that is its shipped template byte for byte holds none of
// the values a first start writes into it ("DESetup.xml" its parameters,
// "Setup.xml" the cloud values): that start was cut off between the copy and
// the writing, and nothing can have been sealed with those values or
// changed since. They are written now.
bool CConfigUpgradeManager::IsShippedTemplate(const QString &strPath, const QString &strShipped)
{
    QByteArray working, shipped;
    int error = 0;
    using ViewBroker::WorkingRead;
    return ViewBroker::ReadWorkingFile(strPath, Widgetry::CGenericDS::kMaxBytes, working, error) == WorkingRead::kRead &&
           ViewBroker::ReadWorkingFile(strShipped, Widgetry::CGenericDS::kMaxBytes, shipped, error) ==
               WorkingRead::kRead &&
           working == shipped;
}

void CConfigUpgradeManager::SetUpDataEncryption(bool bExisted)
{
    ViewBroker::CDataEncryptionConfigMgr config;
    const bool maintainPresent = MaintainCopy(kMaintainDESetup);
    AESParams maintainParams;
    std::string maintainKey;
    if (maintainPresent) {
        // Its parameters open the sealed values of the import's
        // "Setup.xml": one that stands and cannot be read keeps that copy
        // waiting. Alone it is not needed, and goes at the start's end.
        QByteArray text;
        const bool read = ReadFile(Path(kMaintainDESetup), text, MaintainCopy(kMaintainSetup)) ==
                          ViewBroker::WorkingRead::kRead;
        if (read && config.LoadConfigFromText(text.toStdString())) {
            maintainParams = config.GetAESParams();
            maintainKey = config.GetDBSecret();
        } else if (read) {
            LogError("Failed to load the maintain copy of DESetup.xml.",
                     ZEZOZ_LOCATION(kSource, "void Talvix::CConfigUpgradeManager::SetUpDataEncryption(bool)"));
        }
        text.fill('\0');
    }
    QByteArray text;
    const ViewBroker::WorkingRead read = ReadFile(Path(kDESetup), text, false);
    std::string plain = text.toStdString();
    text.fill('\0');
    if (read == ViewBroker::WorkingRead::kRead && config.LoadConfigFromText(plain)) {
        NoteRead(kDESetup, QString());
    } else {
        // It stays as it is (nothing of this run writes it), but what it
        // seals does not open in this run: the operator hears why.
        const QString why = read == ViewBroker::WorkingRead::kRead
                                ? QStringLiteral("\"%1\" in the program folder holds no whole data-encryption "
                                                 "set-up, and it is left as it is")
                                      .arg(QLatin1String(kDESetup))
                                : read == ViewBroker::WorkingRead::kMissing ? NotReadText(read, kDESetup, 0)
                                                                            : g_reads[kDESetup];
        config.LoadConfigFromText(std::string());
        LogError(Zezoz::FormatLogText("Failed to load DESetup.xml: %s.", why.toUtf8().constData()),
                 ZEZOZ_LOCATION(kSource, "void Talvix::CConfigUpgradeManager::SetUpDataEncryption(bool)"));
        Tell(why + QStringLiteral(": the values of the configuration sealed with it cannot be opened in this run."));
        NoteRead(kDESetup, why);
    }
    std::fill(plain.begin(), plain.end(), '\0');
    const AESParams current = config.GetAESParams();
    const std::string key = config.GetDBSecret();
    const AESParams previous = Zezoz::Encrypt::SetAESParams(current);
    const bool maintainSetup = MaintainCopy(kMaintainSetup);
    SchemaShift::CDataEncryptionMgr::Init(bExisted, current, key, maintainPresent, maintainParams, maintainKey,
                                          previous, maintainSetup);
    TableStore::CSQRuda3Conn::SetStaticKey(key);
}

CConfigUpgradeManager::ConfigStep CConfigUpgradeManager::RefuseSetupPlace(const ViewBroker::CProgramPlace &look,
                                                                           bool bMaintainPresent)
{
    // Told as the place's refusal; nothing is made or taken over there.
    ConfigStep step;
    step.ok = false;
    step.done = true;
    if (bMaintainPresent) {
        NoteRead(kSetup, ViewBroker::ProgramPlaceText(look, kSetup));
        step.error = step.tell = WhyTheImportWaits();
    }
    return step;
}

CConfigUpgradeManager::ConfigStep CConfigUpgradeManager::MakeMissingSetup(bool bMaintainPresent)
{
    const QString working = Path(kSetup);
    const QString maintain = Path(kMaintainSetup);
    ConfigStep step;
    step.done = true;
    if (bMaintainPresent) {
        // The copy's sealed values open only under the import's set-up,
        // which goes once the copy is taken: they are sealed again under
        // the working one as they are copied, and wait while it was not read.
        NoteRead(kSetup, QString()); // none there to read: nothing of it is lost
        step.error = WhyTheImportWaits();
        bool noConfiguration = false;
        if (step.error.isEmpty() && !CopyResealed(maintain, working, noConfiguration))
            step.error = noConfiguration ? NoConfigurationText() + QLatin1Char('.')
                         : WhyNotRead({kMaintainSetup}).isEmpty() ? NotTakenText(kMaintainSetup)
                                                                  : WhyTheImportWaits();
        if (step.error.isEmpty() && !DeleteFile(maintain))
            step.error = NotRemovedText(kMaintainSetup);
        step.tell = step.error;
        step.ok = step.error.isEmpty();
        return step;
    }
    const QString benchmark = Path(kSetupBenchmark);
    QString why;
    if (!CopyFile(benchmark, working, &why)) {
        step.error = DefaultCopyFailure(benchmark, kSetup, why);
        step.ok = false;
        return step;
    }
    step.ok = FillShippedDefault(working, step.error);
    return step;
}

CConfigUpgradeManager::ConfigStep CConfigUpgradeManager::TakeImportedSetup()
{
    const QString maintain = Path(kMaintainSetup);
    ConfigStep step;
    QString waits;
    const bool merged = MergeMaintainConfig(maintain, Path(kSetup), waits);
    // A merge that cannot be made now is made at a later start; the
    // import's copies wait for it as they are.
    if (!waits.isEmpty()) {
        step.error = step.tell = waits;
        step.ok = false;
        step.done = true;
        return step;
    }
    // A copy that was taken but stays would be taken over again, over
    // whatever was changed since: told.
    if (!DeleteFile(maintain))
        step.error = step.tell = NotRemovedText(kMaintainSetup);
    step.ok = step.error.isEmpty();
    step.done = !merged;
    return step;
}

CConfigUpgradeManager::ConfigStep CConfigUpgradeManager::MergeNewerDefault()
{
    const QString working = Path(kSetup);
    const QString benchmark = Path(kSetupBenchmark);
    ConfigStep step;
    // While a takeover cut off may still take its copies over, the start's
    // run after its recovery merges them first and then the newer default,
    // as a start without the kill does. The merge carries the sealed values
    // of the working file: not without the set-up that opens them.
    Widgetry::CGenericDS fresh;
    if (g_takeOverUnderWay || !WhyNotRead({kDESetup}).isEmpty() || !IsBenchmarkNewer(benchmark, working, &fresh))
        return step;
    // Merged in memory and saved over the working file in one step (through
    // the private-file writer's temporary beside it, which the start's
    // clean-up removes after a kill): never at maintain/Setup.xml, the place
    // of an import's copy that waits. The unmerged default never replaces
    // the working file: that would lose every value of it.
    if (!MergeIntoNewDefault(working, fresh) || !Save(fresh, working)) {
        step.error = QLatin1String(kReplaceFailed);
        step.ok = false;
    }
    return step;
}

bool CConfigUpgradeManager::UpgradeClientConfig(QString &strError)
{
    const bool maintainPresent = MaintainCopy(kMaintainSetup);
    const ViewBroker::CProgramPlace look = Look(Path(kSetup));
    // What each step tells is told as it ends, in the steps' order.
    const auto told = [&strError](const ConfigStep &step) {
        if (!step.tell.isEmpty())
            Tell(step.tell);
        strError = step.error;
        return step.ok;
    };
    if (look.state == ViewBroker::PlaceState::kForeign || look.state == ViewBroker::PlaceState::kUnreachable)
        return told(RefuseSetupPlace(look, maintainPresent));
    if (look.state == ViewBroker::PlaceState::kMissing)
        return told(MakeMissingSetup(maintainPresent));
    // A first start cut off between the copy of the shipped default and the
    // writing of its cloud values left that default bare: they are written
    // now, as that start would have.
    if (IsShippedTemplate(Path(kSetup), Path(kSetupBenchmark)) && !FillShippedDefault(Path(kSetup), strError))
        return false;
    ConfigStep taken;
    if (maintainPresent) {
        taken = TakeImportedSetup();
        const bool ok = told(taken);
        if (taken.done)
            return ok;
    }
    const ConfigStep newer = MergeNewerDefault();
    if (!newer.ok)
        return told(newer);
    strError = taken.error;
    return taken.ok;
}

bool CConfigUpgradeManager::FillShippedDefault(const QString &strWorking, QString &strError)
{
    if (WriteSkyvaneOpenSDKAppConfig(strWorking))
        return true;
    strError = QStringLiteral("Failed to fill the cloud application's values into %1.").arg(QLatin1String(kSetup));
    return false;
}

bool CConfigUpgradeManager::WriteSkyvaneOpenSDKAppConfig(const QString &strPath)
{
    Widgetry::CGenericDS document;
    if (!LoadDocument(document, strPath)) {
        LogError(Zezoz::FormatLogText("Failed to load xml: [%s]", strPath.toUtf8().constData()),
                 ZEZOZ_LOCATION(kSource, "bool Talvix::CConfigUpgradeManager::WriteSkyvaneOpenSDKAppConfig(const QString &)"));
        return false;
    }
    // Nothing filled, nothing written: a shipped default left so gets its
    // values at a later start that can read them.
    if (!FillSkyvaneOpenSDKAppValues(document))
        return true;
    return Save(document, strPath);
}

void CConfigUpgradeManager::FinishConfigUpgrade()
{
    SchemaShift::CDataEncryptionMgr::UnInit();
    // An import's Setup.xml that waits for a later start is sealed under the
    // import's set-up: that set-up waits with it.
    if (MaintainCopy(kMaintainSetup))
        return;
    const QString maintain = Path(kMaintainDESetup);
    if (MaintainCopy(kMaintainDESetup) && !DeleteFile(maintain))
        LogError("Failed to delete the maintain copy of DESetup.xml; the next start reads it again.",
                 ZEZOZ_LOCATION(kSource, "void Talvix::CConfigUpgradeManager::FinishConfigUpgrade(void)"));
}

bool CConfigUpgradeManager::IsBenchmarkNewer(const QString &strBenchmark, const QString &strWorking,
                                             Widgetry::CGenericDS *pBenchmark)
{
    Widgetry::CGenericDS benchmark, working;
    if (!Exists(strBenchmark) || !Exists(strWorking) || !LoadDocument(benchmark, strBenchmark) ||
        !LoadDocument(working, strWorking))
        return false;
    if (!(DBVersion(Version(benchmark)) > DBVersion(Version(working))))
        return false;
    if (pBenchmark != nullptr)
        *pBenchmark = benchmark;
    return true;
}

bool CConfigUpgradeManager::MergeMaintainConfig(const QString &strMaintain, const QString &strWorking,
                                                QString &strWaits)
{
    strWaits.clear();
    if (!Exists(strMaintain))
        return false;
    // A working file gone since the look (taken whole, resealed, where none
    // was) is read as missing below: the import waits for the next start.
    QByteArray text, copy;
    const ViewBroker::WorkingRead read = ReadFile(strWorking, text, false);
    if (read == ViewBroker::WorkingRead::kMissing)
        NoteRead(kSetup, NotReadText(read, kSetup, 0));
    ReadFile(strMaintain, copy);
    // A file the merge needs that was not read is no reason to drop the
    // import's copies: merged without it, its values would be lost. They
    // wait whole, as the operator is told.
    strWaits = WhyTheImportWaits();
    if (!strWaits.isEmpty())
        return false;
    Widgetry::CGenericDS maintain, working;
    const bool copyLoaded = maintain.LoadXMLFromMemory(copy.constData(), static_cast<size_t>(copy.size()));
    copy.fill('\0');
    if (!copyLoaded) {
        // Removed, it would take the import's values with it untold.
        strWaits = NoConfigurationText() + QLatin1Char('.');
        return false;
    }
    if (!working.LoadXMLFromMemory(text.constData(), static_cast<size_t>(text.size()))) {
        // Merged into nothing, the import's values would go with its copy.
        strWaits = WorkingNoConfigurationText() + QLatin1Char('.');
        return false;
    }
    if (DBVersion(Version(maintain)) > DBVersion(Version(working))) {
        // A newer configuration is never merged: its items may mean what
        // this program does not know. The operator hears that the import's
        // values were dropped, and why.
        const QString text = QStringLiteral("The configuration values of the import were not taken over: its "
                                            "\"Setup.xml\" is of version \"%1\", newer than this program's "
                                            "(version \"%2\"), and a newer configuration is never merged. The "
                                            "configuration in use is kept.")
                                 .arg(Version(maintain), Version(working));
        Log()->Warn(kLogger, text.toStdString(),
                    ZEZOZ_LOCATION(kSource, "bool Talvix::CConfigUpgradeManager::MergeMaintainConfig(const QString &,"
                                            "const QString &,QString &)"));
        Tell(text);
        return false;
    }

    const AESParams current = SchemaShift::CDataEncryptionMgr::GetAESParams();
    AESParams from;
    const bool reencrypt = ImportSealedUnder(from);
    Widgetry::CGenericNode *root = working.GetRoot();
    for (int i = 0; i < root->GetChildrenCount(); ++i) {
        Widgetry::CGenericNode &item = *root->GetChild(i);
        if (!IsOneOf(item.GetName(), kKeptItems, sizeof kKeptItems / sizeof kKeptItems[0]))
            TakeValue(item, *maintain.GetRoot(), reencrypt, from, current);
    }
    Zezoz::Encrypt::SetAESParams(current);
    if (Save(working, strWorking))
        return true;
    strWaits = NotTakenText(kMaintainSetup);
    return false;
}

bool CConfigUpgradeManager::MergeIntoNewDefault(const QString &strOld, Widgetry::CGenericDS &fresh)
{
    Widgetry::CGenericDS old;
    if (!Exists(strOld) || fresh.GetRoot() == nullptr || !LoadDocument(old, strOld))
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
    return true;
}

bool CConfigUpgradeManager::FillSkyvaneOpenSDKAppValues(Widgetry::CGenericDS &document)
{
    std::map<QString, std::string> values;
    QString why;
    bool missing = false;
    if (!ReadCloudValues(values, why, missing)) {
        LogError(Zezoz::FormatLogText("Failed to read the cloud application values [%s]: %s.",
                                      CConfigUpgradeManager::kSkyvaneOpenSDKAppFile, why.toUtf8().constData()),
                 ZEZOZ_LOCATION(kSource, "bool Talvix::CConfigUpgradeManager::FillSkyvaneOpenSDKAppValues(Widgetry::CGenericDS &)"));
        // One that is there and could not be read is the operator's to mend.
        if (!missing)
            Tell(why + QStringLiteral(": the cloud application's values are not filled into %1.")
                           .arg(QLatin1String(kSetup)));
        return false;
    }
    bool filled = false;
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
        filled = true;
    }
    return filled;
}

} // namespace Talvix
