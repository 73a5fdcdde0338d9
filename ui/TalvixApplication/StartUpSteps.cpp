// The start-up steps (Init) and the shut-down steps (UnInit).
#include "TalvixApplication.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTextCodec>

#include "ClientPropertyMgr.h"
#include "ConfigUpgradeManager.h"
#include "DBCheckImpl.h"
#include "DBUtil.h"
#include "GroupManagerDelegate.h"
#include "InitGuiObject.h"
#include "InitLogicalObject.h"
#include "InitUpgradeServerObject.h"
#include "InterfaceSet.h"
#include "Leftovers.h"
#include "LocalDataManagerDelegate.h"
#include "NetworkDataHub.h"
#include "ObserverDataHub.h"
#include "PluginManager.h"
#include "ProgramFolderLock.h"
#include "ScreenGeometry.h"
#include "SettingsInterface.h"
#include "StartUpLog.h"
#include "SystemManagerDelegate.h"
#include "TimePrint.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "vyr/vyr.h"
#include "widgetry/File.h"
#include "widgetry/GenericDS.h"
#include "widgetry/GuiInit.h"
#include "widgetry/SplashScreen.h"
#include "widgetry/TargetPath.h"
#include "widgetry/Wait.h"
#include "widgetry/WarningDlg.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace Talvix {

#define kSource "ui/TalvixApplication/StartUpSteps"
#define kInitSignature "bool Talvix::CTalvixApplication::Init(void)"
#define kUnInitSignature "void Talvix::CTalvixApplication::UnInit(void)"
#define kLayoutSignature "void Talvix::CTalvixApplication::CheckAndGenerateCustomWidgetLayoutConfig(void)"
#define kLoadConfigSignature "bool Talvix::CTalvixApplication::LoadConfigFile(void)"

namespace {

// Owned by the logic step: made in InitLogical, deleted in UnititLogical.
talvix::CNetworkDataHub *g_pNetworkDataHub = nullptr;
talvix::CObserverDataHub *g_pObserverDataHub = nullptr;

const char kSplashPicture[] = ":/Talvix/StartUp/Images/StartUp/LoadingBgChinese.png";
const char kSettingsOrganization[] = "TalvixPCNVR";
const char kRestoreDefaultKey[] = "RestoreDefaultPara";
const char kWidgetLayoutFile[] = "WidgetLayout/CustomWidgetLayout.xml";
// Init asks for three waits of this length and one of kLastWaitMs, so a full start spends about
// 910 ms on them.
const int kWaitMs = 300;
const int kLastWaitMs = 10;

ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

talvix::CInterfaceSet *Registry()
{
    return Zezoz::CSingleton<talvix::CInterfaceSet>::Instance();
}

// Every loop comes back as the common base pointer, so InitBase and UninitBase start and stop the
// three kinds with the same calls.
template <class Loop>
Zezoz::CMessageLoopWorkThread *MessageLoop()
{
    return Zezoz::CSingleton<Loop>::Instance();
}

} // namespace

// Runs the steps in a fixed order and returns false at the first one that ends the start. Nothing
// done before that point is undone here. The splash, the wait cursor and the message loops come
// after the login, so an early return leaves none of them behind.
bool CTalvixApplication::Init()
{
    // Emptied here and not in LoadConfigFile, because that step can run twice in one start and its
    // second run must still know what the first one told.
    m_loggedAtStart.clear();
    m_startNotices.clear();
    // A log that could not be set up is told in the start's box: the
    // operator finds no log file, and its lines went to the standard output.
    const std::string logError = Zezoz::CSingleton<Zezoz::CLog>::Instance()->GetInitError();
    if (!logError.empty())
        ShowAtStart(tr("%1. Its lines go to the standard output.").arg(QString::fromUtf8(logError.c_str())));
    // Before any step reads the folder: each would look in another one.
    if (!m_strFolderPathEncoding.isEmpty()) {
        TellUnreadableFolderPath();
        return false;
    }
    LoadConfigFile();
    StartUpInfo("LoadConfigFile Success.", ZEZOZ_LOCATION(kSource, kInitSignature));
    LoadSkin();
    StartUpInfo("LoadSkin Success.", ZEZOZ_LOCATION(kSource, kInitSignature));
    LoadStyle();
    StartUpInfo("LoadStyle Success.", ZEZOZ_LOCATION(kSource, kInitSignature));

    // Must come before InitGuiToolKit, which takes its locale from the same manager.
    CClientPropertyMgr::Instance()->LoadLanguage();
    m_nLanguageType = CClientPropertyMgr::Instance()->GetLanguageType();

    InitGuiToolKit();
    StartUpInfo("InitGuiToolKit Success.", ZEZOZ_LOCATION(kSource, kInitSignature));

    // LoadConfigFile asked the same question and then kept its hands off the files; here the
    // answer ends the start. The check stands after the skin, style and language steps, so the box
    // can appear with them in place.
    if (IsAnotherInstanceRunning()) {
        Widgetry::CWarningDlg::ShowMessageInfo(GetProductName(), tr("Client is already running."));
        return false;
    }
    // The clean-up, the database check and the takeover change the folder's
    // files: without the folder's lock another instance, of another user or
    // runtime folder, could be using them, so the start ends here.
    if (!IsProgramFolderHeld()) {
        if (m_pProgramFolderLock && m_pProgramFolderLock->GetState() == CProgramFolderLock::State::kReadOnly) {
            // Nothing of a start could be kept there: not a setting, not a
            // device, not the automatic login.
            const QString folder = QDir::cleanPath(Widgetry::GetTargetPath());
            StartUpError(Zezoz::FormatLogText("The program folder [%s] is read-only: %s.",
                                              QFile::encodeName(folder).constData(),
                                              m_pProgramFolderLock->GetError().toUtf8().constData()),
                         ZEZOZ_LOCATION(kSource, kInitSignature));
            Widgetry::CWarningDlg::ShowMessageInfo(
                GetProductName(), tr("The program folder %1 is read-only. The program keeps its settings and "
                                     "databases there: start it from a folder that can be written.")
                                      .arg(QDir::toNativeSeparators(folder)));
            return false;
        }
        // Without a lock object the folder itself is named in place of the lock file, and the
        // reason stays empty.
        const QString path = m_pProgramFolderLock ? m_pProgramFolderLock->GetPath() : Widgetry::GetTargetPath();
        const QString why = m_pProgramFolderLock ? m_pProgramFolderLock->GetError() : QString();
        StartUpError(Zezoz::FormatLogText("The program folder cannot be locked [%s]: %s.",
                                          QFile::encodeName(path).constData(), why.toUtf8().constData()),
                     ZEZOZ_LOCATION(kSource, kInitSignature));
        Widgetry::CWarningDlg::ShowMessageInfo(
            GetProductName(),
            tr("The program folder cannot be locked (%1: %2). Check that the folder and this file can be written.")
                .arg(QDir::toNativeSeparators(path), why));
        return false;
    }
    // The question is put just when the screens are too small, since the second operand is
    // evaluated only then. An answer of 0 ends the start, any other goes on.
    if (!IsScreenLargeEnough() &&
        Widgetry::CWarningDlg::CheckMessageInfo(
            GetProductName(), tr("Display resolution less than 1024*768,are you sure to start the program?")) == 0)
        return false;

    if (!InitDatabase()) {
        StartUpInfo("InitDatabase Failed.", ZEZOZ_LOCATION(kSource, kInitSignature));
        return false;
    }
    StartUpInfo("InitDatabase Success.", ZEZOZ_LOCATION(kSource, kInitSignature));

    if (!InitLogical()) {
        StartUpInfo("InitLogical Failed.", ZEZOZ_LOCATION(kSource, kInitSignature));
        return false;
    }
    StartUpInfo("InitLogical Success.", ZEZOZ_LOCATION(kSource, kInitSignature));

    // The last step that can end the start. Whatever fails after it is logged or told in a box,
    // and the start goes on.
    if (!ShowLogin()) {
        StartUpInfo("ShowLogin Failed.", ZEZOZ_LOCATION(kSource, kInitSignature));
        return false;
    }

    ShowSplash(tr("Initializing parameters,Please wait..."));
    // Pushed once for the rest of Init and popped just before its end. A return added between the
    // two would have to restore the cursor as well.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Init's own ranges follow one another without overlap, so the random value drawn in each
    // cannot fall below that of the step before: 1 to 5 here, then 7 to 19, 21 to 29 and 31 to 38.
    SetProgress(1, 6);
    Widgetry::qWait(kWaitMs);

    InitBase();
    StartUpInfo("Init Base Success.", ZEZOZ_LOCATION(kSource, kInitSignature));
    SetProgress(7, 20);
    Widgetry::qWait(kWaitMs);

    StartUpInfo("InitSerialKB Success.", ZEZOZ_LOCATION(kSource, kInitSignature));
    SetProgress(21, 30);
    Widgetry::qWait(kWaitMs);

    ViewBroker::CSystemStatusMonitor::CreateInstance();
    StartUpInfo("CSystemStatusMonitor Create Instance.", ZEZOZ_LOCATION(kSource, kInitSignature));
    SetProgress(31, 39);

    UpdateConfigFile2DataBase();

    // Has to come before InitPlugin, whose last act is to add the config observer to the object
    // that InitUpgradeServer makes. UnInit asks the same option before it stops the server.
    if (ViewBroker::CDebuggingOptionMgrManager::IsEnableUpgradeServer()) {
        // Success only for a server that runs, or that the settings keep off.
        if (InitUpgradeServer())
            StartUpInfo("InitUpgradeServer Success.", ZEZOZ_LOCATION(kSource, kInitSignature));
        else
            StartUpWarn("InitUpgradeServer Failed: the upgrade server is not started.",
                        ZEZOZ_LOCATION(kSource, kInitSignature));
    }

    // Set before InitPlugin, so that progress reported while the plug-ins start reaches the
    // splash. Init itself shows nothing between 38 and 91. The callback holds a bare pointer to
    // this object and must not be called once the object is gone.
    Zezoz::CSingleton<talvix::CPluginManager>::Instance()->SetProgressCallback(
        std::bind(&CTalvixApplication::SetProgress, this, std::placeholders::_1, std::placeholders::_2));
    InitPlugin();
    StartUpInfo("InitPlugin Success.", ZEZOZ_LOCATION(kSource, kInitSignature));
    SetProgress(91, 94);

    InitRemoteConfig();
    StartUpInfo("InitRemoteConfig Success.", ZEZOZ_LOCATION(kSource, kInitSignature));
    SetProgress(95, 99);

    InitFullScreenLockWidget();
    StartUpInfo("InitFullScreenLockWidget Success.", ZEZOZ_LOCATION(kSource, kInitSignature));
    SetProgress(100, 100);
    Widgetry::qWait(kLastWaitMs);

    // Hidden, not deleted: ShowSplash would use the same widget again.
    if (m_pSplashScreen)
        m_pSplashScreen->hide();
    QGuiApplication::restoreOverrideCursor();
    // Reached only when Init is about to answer true. A start that ended earlier leaves the
    // upgrade without this call, and so it must stay behind every early return.
    CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    return true;
}

// Tells the log and the operator why the folder's path cannot be used. Init calls it before any
// other step and then ends the start, so it may rely on nothing that those steps set up.
void CTalvixApplication::TellUnreadableFolderPath()
{
    const QByteArray bytes = QByteArray::fromStdString(Zezoz::FileUtil::GetCurExeDirUtf8());
    // Decoded the way Qt decodes file names, so the message shows the path as this program's own
    // file calls would read it, even where that looks garbled.
    const QString folder = QDir::cleanPath(QFile::decodeName(bytes));
    // The member carries two cases in one text: "UTF-8" means that the path's bytes are not valid
    // UTF-8, while another name is that of the system encoding in which the path reads
    // differently.
    const bool notUtf8 = m_strFolderPathEncoding == QLatin1String("UTF-8");
    const QString why = notUtf8 ? QStringLiteral("is not valid UTF-8 text")
                                : QStringLiteral("reads otherwise in the system's character encoding (%1) "
                                                 "than in UTF-8")
                                      .arg(m_strFolderPathEncoding);
    StartUpError(Zezoz::FormatLogText("The path of the program folder [%s] %s.", folder.toUtf8().constData(),
                                      why.toUtf8().constData()),
                 ZEZOZ_LOCATION(kSource, kInitSignature));
    const QString shown = QDir::toNativeSeparators(folder);
    Widgetry::CWarningDlg::ShowMessageInfo(
        GetProductName(),
        notUtf8 ? tr("The path of the program folder %1 is not valid UTF-8 text, so the program cannot find "
                     "its files there. Rename the folder of that path whose name is not (a name made under "
                     "another character encoding), or move the program folder to a path of valid UTF-8 text.")
                      .arg(shown)
                : tr("The path of the program folder %1 reads otherwise in the system's character encoding "
                     "(%2) than in UTF-8, so the program cannot find its files there. Start it under a UTF-8 "
                     "locale, or move the program folder to a path of ASCII letters only.")
                      .arg(shown, m_strFolderPathEncoding));
}

// Not the reverse of Init: the message loops, started before the plug-ins, are stopped before them
// too. The remote configuration goes first, while the controller still has its managers. The data
// hubs are not touched here; UnititLogical removes them.
void CTalvixApplication::UnInit()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UnInit", "", kStepThreshold);
    UninitRemoteConfig();
    StartUpInfo("UninitRemoteConfig Success.", ZEZOZ_LOCATION(kSource, kUnInitSignature));
    StartUpInfo("UninitGui Success.", ZEZOZ_LOCATION(kSource, kUnInitSignature));
    UninitWebServer();
    StartUpInfo("UninitWebServer Success.", ZEZOZ_LOCATION(kSource, kUnInitSignature));
    UninitBase();
    StartUpInfo("UninitBase Success.", ZEZOZ_LOCATION(kSource, kUnInitSignature));
    UninitPlugin();
    StartUpInfo("UninitPlugin Success.", ZEZOZ_LOCATION(kSource, kUnInitSignature));
    if (ViewBroker::CDebuggingOptionMgrManager::IsEnableUpgradeServer()) {
        UninitUpgradeServer();
        StartUpInfo("UninitUpgradeServer Success.", ZEZOZ_LOCATION(kSource, kUnInitSignature));
    }
}

// Runs once early in Init and again from InitDatabase when an import was taken over, so each part
// has to bear repetition. LogAtStart and ShowAtStart drop what the first run already told. The
// answer is true even when something failed, since failures are told and the start goes on.
bool CTalvixApplication::LoadConfigFile()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::LoadConfigFile", "", kStepThreshold);
    // A start that will be refused changes no file of the running instance.
    const bool refused = IsAnotherInstanceRunning();
    if (!refused) {
        // What a killed run left may be another instance's work in progress
        // unless this start holds the folder: without the folder's lock it
        // stays until a start that has it.
        if (IsProgramFolderHeld()) {
            RemoveLeftoversOfKilledRuns(Widgetry::GetTargetPath());
            // What failed waits for the next start: it is told, never tried
            // again in silence. The operator sees what was not taken over.
            CConfigUpgradeManager *upgrade = CConfigUpgradeManager::Instance();
            QString error;
            if (!upgrade->UpgradeConfigFiles(error))
                LogAtStart(QStringLiteral("The configuration files were not all brought up to date: ") + error,
                           ZEZOZ_LOCATION(kSource, kLoadConfigSignature));
            // Collected whether or not the upgrade succeeded, since part of it may have been done
            // and be worth telling.
            for (const QString &notice : upgrade->GetNotices())
                ShowAtStart(notice);
        }
    }
    // Loaded in a start that will be refused too, because Init goes on through skin, style and
    // language before it shows the refusal.
    Config()->LoadConfigXml(Widgetry::GetTargetPathFile(QStringLiteral("Setup.xml")));
    // A file there that could not be read stays as it is for the whole run:
    // the operator hears why (the load has logged it).
    const QString left = Config()->GetLeftAsItIsText();
    if (!refused && !left.isEmpty())
        ShowAtStart(left);
    if (!refused && left.isEmpty() && IsProgramFolderHeld()) {
        // Read whole now, after the upgrade could not read it (a passing
        // error): the load told nothing, so why the import waits is said here.
        for (const QString &why : CConfigUpgradeManager::Instance()->GetLeftToTheLoad()) {
            LogAtStart(why + QLatin1Char('.'), ZEZOZ_LOCATION(kSource, kLoadConfigSignature));
            ShowAtStart(why + QLatin1Char('.'));
        }
    }
    // The layout check may move a file aside or write a new one, so it needs the folder's lock
    // just as the clean-up does.
    if (!refused && IsProgramFolderHeld())
        CheckAndGenerateCustomWidgetLayoutConfig();
    return true;
}

// Ends with a well-formed layout file in its place, or leaves alone what it cannot judge. In the
// switch, break goes on to write an empty layout at the end, while return keeps the file as it is.
// A new case must choose between the two with care, because the write replaces what is there.
void CTalvixApplication::CheckAndGenerateCustomWidgetLayoutConfig()
{
    const QString path = Widgetry::GetTargetPathFile(QLatin1String(kWidgetLayoutFile));
    const QByteArray file = QFile::encodeName(path);
    // A working file: "WidgetLayout" or the layout may be links the operator
    // made, used through them.
    const ViewBroker::CProgramPlace place =
        ViewBroker::InspectProgramPath(Widgetry::GetTargetPath(), path, ViewBroker::PlaceKind::kFile);
    switch (place.state) {
    case ViewBroker::PlaceState::kForeign:
    case ViewBroker::PlaceState::kUnreachable: {
        // Nothing is written over what is there, nor is it moved.
        const QString refusal = ViewBroker::ProgramPlaceText(place, kWidgetLayoutFile) +
                                QStringLiteral(". The widget layout is left as it is.");
        LogAtStart(refusal, ZEZOZ_LOCATION(kSource, kLayoutSignature));
        ShowAtStart(refusal);
        return;
    }
    case ViewBroker::PlaceState::kMissing:
        break;
    case ViewBroker::PlaceState::kOwn: {
        QByteArray data;
        int readError = 0;
        const ViewBroker::WorkingRead read =
            ViewBroker::ReadWorkingFile(path, Widgetry::CGenericDS::kMaxBytes, data, readError);
        // The file can disappear between the inspection and the read. That is treated like a file
        // that was never there, and an empty one is written.
        if (read == ViewBroker::WorkingRead::kMissing)
            break;
        if (read != ViewBroker::WorkingRead::kRead) {
            // Not damaged: nothing is known of what it holds, so it is
            // neither moved nor written over.
            const QString left = ViewBroker::WorkingFileNotRead(read, kWidgetLayoutFile, readError) +
                                 (read == ViewBroker::WorkingRead::kUnreadable
                                      ? QStringLiteral(".")
                                      : QStringLiteral(". The widget layout is left as it is."));
            LogAtStart(left, ZEZOZ_LOCATION(kSource, kLayoutSignature));
            ShowAtStart(left);
            return;
        }
        Widgetry::CGenericDS ds;
        // Parsing is the whole test: the elements are not looked at and ds is thrown away. An
        // empty file is not well-formed XML, so it goes the way of a damaged one.
        if (ds.LoadXMLFromMemory(data.constData(), static_cast<size_t>(data.size())))
            return;
        // Kept for whoever wants to see what was there: the file itself, so
        // that a link the operator made to it stays a link.
        std::string target, kept;
        // The links are resolved first, because moving the path itself would move the link and not
        // the file it leads to. If that fails, the second call is skipped and kept stays empty.
        const bool followed = VYR_FollowLinks(file.constData(), &target) == 0;
        const bool keptAside = followed && VYR_KeepAsBad(target.c_str(), &kept) == 0;
        // Fetched at once, before another call can replace it. It is used just in the messages for
        // a failure; when both calls succeeded its value is not read.
        const int error = VYR_GetLastError();
        // The name in kept tells two failures apart. Empty means that nothing was moved, so
        // writing now would destroy the only copy. Filled in spite of the failure means that the
        // file has its new name but the change may not have reached the disk; then the empty
        // layout can be written, with a warning.
        if (!keptAside && kept.empty()) {
            // Still in its place: written over, it would be lost.
            StartUpError(Zezoz::FormatLogText("The widget layout file [%s] is not well-formed XML and could not be "
                                              "kept aside (%s); it is left as it is.",
                                              file.constData(), std::strerror(error)),
                         ZEZOZ_LOCATION(kSource, kLayoutSignature));
            return;
        }
        StartUpWarn(keptAside ? Zezoz::FormatLogText("The widget layout file [%s] is not well-formed XML; kept as [%s], "
                                                     "an empty one is written.",
                                                     file.constData(), kept.c_str())
                              : Zezoz::FormatLogText("The widget layout file [%s] is not well-formed XML; kept as [%s], "
                                                     "but this could not be written to the disk (%s), so after a "
                                                     "power cut it may be back under its own name; an empty one is "
                                                     "written.",
                                                     file.constData(), kept.c_str(), std::strerror(error)),
                    ZEZOZ_LOCATION(kSource, kLayoutSignature));
        break;
    }
    }
    static const char kEmptyLayout[] = "<Config/>";
    // Takes the path as named, not the resolved target, and asks by the flag to write through a
    // link. The size leaves out the closing zero of the array: 9 bytes for "<Config/>", not 10. A
    // failure is logged and does not end the start.
    if (VYR_WritePrivateFile(file.constData(), kEmptyLayout, sizeof kEmptyLayout - 1, VYR_PRIVATE_THROUGH_LINK) != 0)
        StartUpError(Zezoz::FormatLogText("Failed to write the widget layout file [%s].", file.constData()),
                     ZEZOZ_LOCATION(kSource, kLayoutSignature));
}

// Writes an error line once per start. Lines are compared by their whole text, so two that differ
// in a single character are both logged.
void CTalvixApplication::LogAtStart(const QString &strText, const Zezoz::CLocationInfo &where)
{
    if (m_loggedAtStart.contains(strText))
        return;
    m_loggedAtStart << strText;
    StartUpError(strText.toStdString(), where);
}

// Queues a notice and shows nothing yet: InitDatabase joins the queue into one box. With "X not
// read." queued, "X not read, the import waits." replaces it; in the opposite order the shorter
// one is dropped, and either way one notice remains.
void CTalvixApplication::ShowAtStart(const QString &strText)
{
    // A notice that another says whole (a file not read, and the import
    // that waits for it) is told once, by the one that says more.
    const auto bare = [](QString text) {
        while (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    };
    const QString said = bare(strText);
    for (const QString &notice : qAsConst(m_startNotices)) {
        if (notice.contains(said))
            return;
    }
    // Takes out the queued notices that the new one contains. The new text then goes to the end of
    // the queue, not to the place of those it replaces.
    m_startNotices.erase(std::remove_if(m_startNotices.begin(), m_startNotices.end(),
                                        [&strText, &bare](const QString &notice) {
                                            return strText.contains(bare(notice));
                                        }),
                         m_startNotices.end());
    m_startNotices << strText;
}

// The object is made on the first call and kept, so a further call runs Init on the same one.
// UninitGui does not delete it.
void CTalvixApplication::InitGui()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitGui", "", kStepThreshold);
    if (m_pInitGuiObject.isNull())
        m_pInitGuiObject = new CInitGuiObject(this);
    m_pInitGuiObject->Init();
}

CInitGuiObject *CTalvixApplication::GetInitGuiObjectForTest() const
{
    return m_pInitGuiObject.data();
}

void CTalvixApplication::UninitGui()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UninitGui", "", kStepThreshold);
    if (!m_pInitGuiObject.isNull())
        m_pInitGuiObject->Uninit();
}

// Relies on LoadLanguage having run, for the locale. The text codec is set from the system's
// locale and not from the chosen language.
void CTalvixApplication::InitGuiToolKit()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitGuiToolKit", "", kStepThreshold);
    Widgetry::InitGuiTextCodec(QTextCodec::codecForLocale());
    SetLanguageFont();
    Widgetry::InitGuiLocale(CClientPropertyMgr::Instance()->GetLocale());
    ViewBroker::CSystemStatusMonitor::CreateInstance(this);
}

// Compares the edges on the whole desktop, not each screen's size, and width and height may be met
// by different screens. QRect::right() is the last pixel inside, hence the + 1. Two 800x600
// screens side by side reach 1600 across but just 600 down, so they do not pass.
bool CTalvixApplication::IsScreenLargeEnough() const
{
    bool wide = false;
    bool high = false;
    for (const QRect &screen : GetScreenGeometries()) {
        wide = wide || screen.right() + 1 >= 1024;
        high = high || screen.bottom() + 1 >= 768;
    }
    return wide && high;
}

// Carries out a requested reset, checks the database, then shows whatever has gathered since the
// start began. The boxes come even when the check failed, and false ends the start after them.
bool CTalvixApplication::InitDatabase()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitDatabase", "", kStepThreshold);
    // Named by organization alone, so QSettings opens the organization-wide store. Whoever sets
    // the reset request has to use the same one.
    QSettings settings{QString::fromLatin1(kSettingsOrganization)};
    if (settings.value(QLatin1String(kRestoreDefaultKey), false).toBool()) {
        // Done ahead of the check, so that the check sees the database as the reset left it.
        QString message;
        if (talvix::CDBUtil::RevertDefaultDB(message))
            ViewBroker::CInformationMgr::ShowInfoAtRightBottomANDAddEvent(message, nullptr);
        // Tried once only, whatever the reset answered.
        settings.remove(QLatin1String(kRestoreDefaultKey));
        // Written out now, so that a crash later in this start cannot leave the request behind and
        // reset the database again. The status read next covers this write.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            StartUpError("Failed to remove the database reset request from the settings.",
                         ZEZOZ_LOCATION(kSource, "bool Talvix::CTalvixApplication::InitDatabase(void)"));
    }
    // The operation is given this object's address, so check is declared first and thereby
    // destroyed last.
    talvix::CDBCheckImpl check;
    ViewBroker::CDBCheckOperation operation(&check);
    const bool ok = operation.Exec() == 0;
    // The configuration files of an import taken over now wait in
    // "maintain/": they are merged at this start, not one later.
    if (ok && operation.TookOverImport())
        LoadConfigFile();
    // What the user must hear of: a damaged database made again, an import
    // that could not be taken over (and where it is kept), and why the
    // start cannot go on.
    QStringList told = check.GetNotices();
    const QString takeOver = operation.GetTakeOverError();
    if (!takeOver.isEmpty()) {
        StartUpError(takeOver.toStdString(),
                     ZEZOZ_LOCATION(kSource, "bool Talvix::CTalvixApplication::InitDatabase(void)"));
        told << takeOver;
    }
    // The configuration step's, of both its runs: one box, since they come
    // of one step.
    if (!m_startNotices.isEmpty())
        told << m_startNotices.join(QLatin1Char(' '));
    if (!ok) {
        const QString why = ViewBroker::CErrorInfo::GetErrorInfo();
        StartUpError("The database check failed: " + why.toStdString(),
                     ZEZOZ_LOCATION(kSource, "bool Talvix::CTalvixApplication::InitDatabase(void)"));
        told << why;
    }
    for (const QString &text : told)
        Widgetry::CWarningDlg::ShowMessageInfo(GetProductName(), text);
    // Reported after the loop, so a run that dies before its boxes were shown has not marked them
    // as seen. The import's error is handled the same way.
    check.NoticesShown();
    if (!takeOver.isEmpty())
        operation.TakeOverErrorShown();
    return ok;
}

// Both hubs are in the registry before the logic object starts, so its code can find them there.
// On a false answer they stay until UnititLogical. A second call without that one in between would
// overwrite the only pointers kept here for deleting them.
bool CTalvixApplication::InitLogical()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitLogical", "", kStepThreshold);
    g_pNetworkDataHub = new talvix::CNetworkDataHub(this);
    Registry()->SetNetworkDataHub(g_pNetworkDataHub);
    g_pObserverDataHub = new talvix::CObserverDataHub(this);
    Registry()->SetObserverDataHub(g_pObserverDataHub);
    CreateInitLogicalObject();
    return m_pInitLogicalObject->InitLogical();
}

// Makes the splash on the first call and just changes its text afterwards. As it shows the widget
// each time, the next progress update also brings back a splash that another step had hidden.
void CTalvixApplication::ShowSplash(const QString &strMessage)
{
    if (m_pSplashScreen.isNull())
        m_pSplashScreen = new Widgetry::CSplashScreen(QPixmap(QLatin1String(kSplashPicture)), Qt::WindowFlags());
    m_pSplashScreen->SetMessageInfo(strMessage, Qt::AlignCenter, Qt::black);
    m_pSplashScreen->show();
}

void CTalvixApplication::SetProgress(int nLow, int nHigh)
{
    // A value from low to high - 1; 100-100 shows 100.
    const int value = nLow < nHigh ? nLow + static_cast<int>(QRandomGenerator::global()->bounded(nHigh - nLow)) : nLow;
    ShowSplash(tr("Initializing parameters,Please wait...") + QStringLiteral("(%1%)").arg(value));
}

// The loops run before the upgrade server and the plug-ins are started. A loop added here needs
// its Stop in UninitBase.
void CTalvixApplication::InitBase()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitBase", "", kStepThreshold);
    MessageLoop<Zezoz::CMessageLoopForNotify>()->Start();
    MessageLoop<Zezoz::CMessageLoopForCleanup>()->Start();
    MessageLoop<Zezoz::CMessageLoopForDevlinkSDK>()->Start();
}

void CTalvixApplication::UpdateConfigFile2DataBase()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UpdateConfigFile2DataBase", "", kStepThreshold);
}

bool CTalvixApplication::InitUpgradeServer()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitUpgradeServer", "", kStepThreshold);
    if (m_pInitUpgradeServerObject.isNull())
        m_pInitUpgradeServerObject = new CInitUpgradeServerObject(this);
    // The splash steps aside while the port dialog asks.
    m_pInitUpgradeServerObject->SetWidget(m_pSplashScreen);
    return m_pInitUpgradeServerObject->Start();
}

void CTalvixApplication::UninitUpgradeServer()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UninitUpgradeServer", "", kStepThreshold);
    if (m_pInitUpgradeServerObject)
        m_pInitUpgradeServerObject->Stop();
}

// Builds from the bottom up: the controller and the delegates, then the plug-ins, then the
// managers handed to the controller. It must run before InitRemoteConfig, which needs the
// controller made here.
void CTalvixApplication::InitPlugin()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitPlugin", "", kStepThreshold);
    if (m_bPluginInited)
        return;
    // Set before the work begins, so a nested or repeated call returns at once. UninitPlugin
    // clears it, and does nothing while it is unset.
    m_bPluginInited = true;
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::CreateInstance(this);
    m_pSystemManager = new talvix::CSystemManagerDelegate;
    m_pLocalDataManager = new talvix::CLocalDataManagerDelegate;
    m_pGroupManager = new talvix::CGroupManagerDeletage;

    ViewBroker::CSystemStatusMonitor *monitor = ViewBroker::CSystemStatusMonitor::CreateInstance(this);
    // Without a system configuration the monitor's paths are left unset here, and the watch below
    // may still begin. Where there is one, both paths are in place before BeginWatch.
    if (talvix::ISystemConfig *settings = m_pSystemManager->GetSystemConfig()) {
        monitor->SetSnapshotPath(QString::fromStdString(settings->GetPictureSavedPath()));
        monitor->SetRecordPath(QString::fromStdString(settings->GetVideoSavedPath()));
    }
    if (!ViewBroker::CDebuggingOptionMgrManager::IsDisableSystemStatusMonitor())
        monitor->BeginWatch();

    controller->InitController(m_pSystemManager, m_pLocalDataManager);
    // InitLogical calls this as well, so the pointer used next does not depend on that step having
    // come first.
    CreateInitLogicalObject();
    m_pInitLogicalObject->InitPlugin();
    ReportFailedManagerPlugins();
    // The managers are fetched after the plug-ins were started, so that one registered in the
    // meantime is found. Fetched earlier, the controller could be given a stale or missing one.
    controller->InitManager(Registry()->GetDeviceManager(), Registry()->GetUpgradeServerManager(),
                            m_pGroupManager);
    // Null when Init skipped the upgrade server because the debugging option is off.
    if (m_pInitUpgradeServerObject)
        m_pInitUpgradeServerObject->AddConfigObserver();
}

void CTalvixApplication::ReportFailedManagerPlugins()
{
    // Without its plug-in the device list is empty, which would look like
    // lost devices; the log alone is not seen.
    const std::vector<talvix::CPluginManager::FailedManagerPlugin> failed =
        Zezoz::CSingleton<talvix::CPluginManager>::Instance()->GetFailedManagerPlugins();
    if (failed.empty())
        return;
    // Out of the way of the boxes. Init's next SetProgress shows it again.
    if (m_pSplashScreen)
        m_pSplashScreen->hide();
    for (const talvix::CPluginManager::FailedManagerPlugin &plugin : failed) {
        const QString file = QString::fromStdString(plugin.file);
        // A place the plug-in refused is named as such, never as damage.
        const QString text =
            plugin.refusal.empty()
                ? tr("The plug-in %1 could not be started, so the devices it manages are not shown. "
                     "Its database may be damaged or unreadable; the log names the reason. The "
                     "program goes on without it.")
                      .arg(file)
                : tr("The plug-in %1 could not be started, so the devices it manages are not shown: %2. The "
                     "program goes on without it.")
                      .arg(file, QString::fromStdString(plugin.refusal));
        StartUpError(text.toStdString(), ZEZOZ_LOCATION(kSource, "void Talvix::CTalvixApplication::InitPlugin(void)"));
        Widgetry::CWarningDlg::ShowMessageInfo(GetProductName(), text);
    }
}

// Hands the stored language to the controller as a decimal number: "2" gives 2, while a text that
// is no number gives 0. If the setting or the controller is missing, the step is skipped in
// silence.
void CTalvixApplication::InitRemoteConfig()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitRemoteConfig", "", kStepThreshold);
    const auto item = Config()->GetClientConfig(ViewBroker::CClientConfigManager::kKeyLanguage);
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    if (!item || controller == nullptr)
        return;
    bool ok = false;
    const int value = item->GetValue().toInt(&ok, 10);
    controller->InitRemoteConfig(ok ? value : 0);
}

void CTalvixApplication::InitFullScreenLockWidget()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::InitFullScreenLockWidget", "", kStepThreshold);
    if (m_pFullScreenLockWidget.isNull())
        m_pFullScreenLockWidget = new CFullScreenLockWidget(Widgetry::GetParentWindow(this));
    // Set on each call, also for a widget that already exists.
    m_pFullScreenLockWidget->setStyleSheet(
        Widgetry::CFile::ReadAll({QStringLiteral("Talvix.qss")}, QStringLiteral(":/Talvix/Qss/Qss/Talvix/")));
    // The event filter shows it over a full-screen view.
    m_pFullScreenLockWidget->hide();
}

void CTalvixApplication::UninitRemoteConfig()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UninitRemoteConfig", "", kStepThreshold);
    // A start that ended before InitPlugin may have no controller, so null is passed over.
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        controller->UninitRemoteConfig();
}

void CTalvixApplication::UninitWebServer()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UninitWebServer", "", kStepThreshold);
}

void CTalvixApplication::UninitBase()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UninitBase", "", kStepThreshold);
    MessageLoop<Zezoz::CMessageLoopForNotify>()->Stop();
    MessageLoop<Zezoz::CMessageLoopForCleanup>()->Stop();
    MessageLoop<Zezoz::CMessageLoopForDevlinkSDK>()->Stop();
}

// Goes backwards through InitPlugin: the controller gives up its managers before the plug-ins are
// taken down. Clearing the flag makes a second call harmless and lets InitPlugin run again.
void CTalvixApplication::UninitPlugin()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UninitPlugin", "", kStepThreshold);
    if (!m_bPluginInited)
        return;
    m_bPluginInited = false;
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        controller->UnitManager();
    if (m_pInitLogicalObject)
        m_pInitLogicalObject->UnintPlugin();
}

// Takes the hubs away in the reverse of the order InitLogical made them. Deleting null does
// nothing, so it may run after a start that never got to InitLogical, or run twice.
void CTalvixApplication::UnititLogical()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::UnititLogical", "", kStepThreshold);
    // The registry must not keep pointers to hubs that are gone.
    Registry()->SetObserverDataHub(nullptr);
    delete g_pObserverDataHub;
    g_pObserverDataHub = nullptr;
    Registry()->SetNetworkDataHub(nullptr);
    delete g_pNetworkDataHub;
    g_pNetworkDataHub = nullptr;
    // Comes after the hubs are gone, so the logic object's own clean-up must not count on either
    // of them.
    if (m_pInitLogicalObject)
        m_pInitLogicalObject->UnititLogical();
}

} // namespace Talvix
