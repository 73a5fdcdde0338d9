/*
 * Shows pictures page by page and carries out what is done with them: reading the search range and
 * target, saving copies and deleting. ShowLabels ties the data of each result to the serial number
 * its picture got, in m_pPicDataModel. SaveSelected and RemoveSelected take the selection back by
 * those serials through m_pSelectedModel. ClearLabels needs the serials kept in m_listLsh, so it
 * has to run before ShowLabels replaces them with those of new results. Copying runs on a worker
 * thread while a modal dialog waits.
 */
#include "BaseDisplayCtrl.h"

#include <exception>
#include <mutex>

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>

#include "CopyFileThread.h"
#include "FileChooser.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/LogicModel.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/ChaseDialog.h"
#include "widgetry/MultiPairData.h"
#include "widgetry/PageInfo.h"
#include "widgetry/PicDataModel.h"
#include "widgetry/PicLabelList.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/DiskDriveUtil.h"
#include "zezoz/Log.h"

namespace {

const char kLogger[] = "Talvix.DisplayWnd";
#define kSource "ui/MainWindow/Title/DisplayWnd/BaseDisplayCtrl"

// Guards g_fileDialogHook, so it can be set on one thread while another is choosing a file.
std::mutex g_hookMutex;
CBaseDisplayCtrl::FileDialogHook g_fileDialogHook;

QString ChooseFile(QWidget *pParent, bool bFolder, const QString &strCaption, const QString &strStart,
                   const QString &strFilter)
{
    // Copied under the lock and called after its release: a hook that sets the hook again would
    // otherwise lock the same mutex twice and hang.
    CBaseDisplayCtrl::FileDialogHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_fileDialogHook;
    }
    // A hook replaces the dialog altogether and its answer is used as it is; an empty one counts
    // as a cancel in SaveAsFiles.
    if (hook)
        return hook(bFolder, strStart, strFilter);
    if (bFolder)
        return Talvix::ChooseFilePath(pParent, Talvix::FileChoice::Folder, strCaption, strStart, QString(),
                                      QFileDialog::ShowDirsOnly | QFileDialog::DontConfirmOverwrite);
    // The dialog does not ask about overwriting, because SaveAsFiles asks once for all targets.
    return Talvix::ChooseFilePath(pParent, Talvix::FileChoice::Save, strCaption, strStart, strFilter,
                                  QFileDialog::DontConfirmOverwrite);
}

} // namespace

CBaseDisplayCtrl::CBaseDisplayCtrl(const Ui::CExplorer &ui, QWidget *pParent) : QFrame(pParent), m_ui(ui)
{
    m_pPicList = new Widgetry::CPicLabelList(172, 120, this);
    m_pPicList->setObjectName(QStringLiteral("m_pPicList"));
    m_pPicList->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *layout = new QGridLayout(this);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pPicList, 2, 0);
    m_pPicDataModel = new Widgetry::CPicDataModel(this);
    // Holds the picked pictures only; GetSelectedPics is handed it at each save or delete, apart
    // from the model of all pictures shown.
    m_pSelectedModel = new Widgetry::CPicDataModel(this);
    m_pPicList->SetModel(m_pPicDataModel);
    // The list and the page control drive each other: the list reports its page count and current
    // page, and the control sends back the page the user picks.
    connect(m_pPicList, &Widgetry::CPicLabelList::SignalSetPageInfo, this, &CBaseDisplayCtrl::OnSetPageInfo);
    connect(m_pPicList, &Widgetry::CPicLabelList::SignalLabelClicked, this, &CBaseDisplayCtrl::OnLabelClicked);
    connect(m_ui.pPageInfo, &Widgetry::CPageInfo::SignalShowPage, m_pPicList, &Widgetry::CPicLabelList::OnShowPage);
}

CBaseDisplayCtrl::~CBaseDisplayCtrl() = default;

void CBaseDisplayCtrl::SetFileDialogHookForTest(const FileDialogHook &hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_fileDialogHook = hook;
}

void CBaseDisplayCtrl::OnSetPageInfo(unsigned int nPageCount, unsigned int nCurrentPage)
{
    m_ui.pPageInfo->SetPageInfo(nPageCount);
    m_ui.pPageInfo->ShowSelectedPage(nCurrentPage);
}

void CBaseDisplayCtrl::OnLabelClicked()
{
    // Compared for equality, so Ctrl alone keeps the selection, while Ctrl with Shift clears it
    // like a plain click.
    if (QApplication::keyboardModifiers() != Qt::ControlModifier)
        m_pPicList->SetNoSelectedPic();
}

void CBaseDisplayCtrl::OnSearch()
{
    m_pPicList->SetNoSelectedPic();
    Search();
}

void CBaseDisplayCtrl::Notice(const QString &strText)
{
    ViewBroker::CInformationMgr::ShowInformationAtScreenRightBottom(strText, this, false, false, false);
}

void CBaseDisplayCtrl::Failure(const QString &strText)
{
    ViewBroker::CInformationMgr::ShowFailureAtScreenRightBottom(strText, this);
}

// Settles the targets, checks space and overwriting, then copies while the dialog waits. The
// targets match the sources entry by entry. False means that no copy was started; true means only
// that one was, as its outcome arrives in OnSaveAsFinished.
bool CBaseDisplayCtrl::SaveAsFiles(const QStringList &listSrcFiles, bool bPicture, bool bOverwrite)
{
    if (listSrcFiles.isEmpty())
        return false;
    QStringList targets;
    // One file may be renamed by the user; several go into one folder under their own names.
    if (listSrcFiles.size() == 1) {
        const QString filter = bPicture ? tr("Image Files") + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp)")
                                        : tr("Video Files") + QStringLiteral(" (*.mp4)");
        QString target = ChooseFile(this, false, tr("Save as"), listSrcFiles.first(), filter);
        if (target.isEmpty())
            return false;
        // The file name's own suffix counts, never a dot in a folder name.
        if (QFileInfo(target).suffix().isEmpty())
            target += bPicture ? QStringLiteral(".jpg") : QStringLiteral(".mp4");
        targets.append(target);
    } else {
        QString folder = ChooseFile(this, true, tr("Save as"), listSrcFiles.first(), QString());
        if (folder.isEmpty())
            return false;
        // A root folder already ends in a slash, so one is added only where it is missing.
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        for (const QString &source : listSrcFiles)
            targets.append(folder + QFileInfo(source).fileName());
    }

    // Summed in 64 bits: three files of 2 GiB need 6442450944 bytes, more than 32 bits hold. A
    // source that does not exist has size 0 and adds nothing.
    uint64_t required = 0;
    for (const QString &source : listSrcFiles)
        required += uint64_t(QFileInfo(source).size());
    // The file system that holds the target folder is the one to fill.
    const QByteArray folder = QFileInfo(targets.first()).absolutePath().toLocal8Bit();
    uint64_t total = 0;
    uint64_t free = 0;
    // A result other than 0 is treated like a full disk. Free space equal to the need is enough.
    if (Zezoz::DiskDriveUtil::GetLocalDriveSpace(folder.constData(), total, free) != 0 || free < required) {
        Failure(tr("Hard disk space is not enough."));
        return false;
    }

    for (const QString &target : targets) {
        if (QFileInfo::exists(target)) {
            if (Widgetry::CWarningDlg::CheckMessageInfo(
                    tr("Information"), tr("Some files are already exist, do you want overwrite them?"), this,
                    QString()) != 1)
                return false;
            // One yes covers every target, so the search stops at the first that exists. If the
            // second and fourth of five exist, the question comes once, at the second.
            break;
        }
    }

    auto *chase = new Widgetry::CChaseDialog(this, QStringLiteral(":/Talvix/Dialog/Images/Public/Control/Dialog/Loading.gif"),
                                             tr("Writing..."), true);
    connect(this, &CBaseDisplayCtrl::StopSaveChase, chase, &Widgetry::CChaseDialog::OnImmediatelyStopChase);
    auto *worker = new CCopyFileThread;
    worker->SetCopyParam(listSrcFiles, targets, bOverwrite);
    connect(worker, &CCopyFileThread::SendSaveFinish, this, &CBaseDisplayCtrl::OnSaveAsFinished);
    // The thread object was created on this thread, so its cancel slot runs here while the copying
    // goes on in the other one.
    connect(chase, &Widgetry::CChaseDialog::SignalCancel, worker, &CCopyFileThread::OnStopCopyFileThread);
    worker->start(QThread::InheritPriority);
    // Runs the event loop in which the result is delivered. A finish sent from the worker before
    // the loop starts waits in the queue, so a very short copy still closes the dialog.
    chase->exec();
    delete worker;
    delete chase;
    return true;
}

void CBaseDisplayCtrl::OnSaveAsFinished(bool bOk, QStringList listFailedFiles,
                                        QStringList listFailedWhy)
{
    // Comes first, because SaveAsFiles is still waiting in the dialog and the notices below should
    // not appear behind it.
    emit StopSaveChase();
    if (bOk) {
        Notice(tr("Save as successed."));
        return;
    }
    // Each file with where it was to go and why it did not, on the screen
    // and, with its whole source path, in the log.
    QString text = tr("Files:");
    for (int i = 0; i < listFailedFiles.size(); ++i) {
        const QString &file = listFailedFiles.at(i);
        // The two lists run side by side, but the reasons may be fewer; a file without one is
        // shown by its name alone.
        const QString why = i < listFailedWhy.size() ? listFailedWhy.at(i) : QString();
        text += QStringLiteral("\n") + QFileInfo(file).fileName() +
                (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
            kLogger,
            Zezoz::FormatLogText("Save as failed! The file [%s] was not saved: %s.",
                                 file.toUtf8().constData(), why.toUtf8().constData()),
            ZEZOZ_LOCATION(
                kSource, "void CBaseDisplayCtrl::OnSaveAsFinished(bool,QStringList,QStringList)"));
    }
    // The message reads "Files:", then one line such as "a.jpg: <reason>" per failed file, and
    // this line last.
    text += QStringLiteral("\n") + tr("Save as failed!");
    Failure(text);
}

// Gives the range in seconds since 1970. On false the operator has been told why and both outputs
// are unchanged.
bool CBaseDisplayCtrl::ReadSearchRange(int64_t &nStart, int64_t &nStop)
{
    const QDateTime start = m_ui.m_pEditStartDateTime->dateTime();
    const QDateTime stop = m_ui.m_pEditStopDateTime->dateTime();
    // Equal times pass, so a range of a single moment is allowed.
    if (start > stop) {
        Notice(tr("The start time should be earlier than the end time."));
        return false;
    }
    // A calendar month, not a number of days: from 31 January, addMonths gives 28 February, or 29
    // in a leap year, at the same time of day. A stop exactly there still passes.
    if (start.addMonths(1) < stop) {
        Notice(tr("Only support the snapshot query within one month period."));
        return false;
    }
    // Kept as an unsigned 32-bit value, which TimeText also expects; values up to 4294967295, in
    // the year 2106, come through unchanged.
    nStart = int64_t(uint32_t(start.toSecsSinceEpoch()));
    nStop = int64_t(uint32_t(stop.toSecsSinceEpoch()));
    return true;
}

// Turns the tree's current row into a camera or group to search. Only Camera and Group set id; for
// Stop and Empty the caller must not use it. Only a missing selection shows a notice, the other
// stops are silent.
CBaseDisplayCtrl::SearchTarget CBaseDisplayCtrl::FindSearchTarget(const QString &strNoSelection, talvix::ID &id)
{
    const QModelIndex index = m_ui.m_pGroupTreeViewWidget->GetCurrentIndex();
    if (!index.isValid()) {
        Notice(strNoSelection);
        return SearchTarget::Stop;
    }
    auto *model = qobject_cast<ViewBroker::CLogicModel *>(m_ui.m_pGroupTreeViewWidget->GetModel());
    if (model == nullptr)
        return SearchTarget::Stop;
    // A row with a parent is taken as a camera, a top-level row as a group.
    if (index.parent().isValid()) {
        const int cameraID = index.data(ViewBroker::ROLE_CAMERA_ID).toInt();
        // A row with the id -1 stands for no camera, so the answer is Empty without a lookup;
        // groups are treated the same way below.
        if (cameraID == -1)
            return SearchTarget::Empty;
        ViewBroker::CLogicCameraModel *camera = model->FindCameraByCameraID(talvix::ID(cameraID));
        if (camera == nullptr)
            return SearchTarget::Stop;
        id = camera->GetID();
        return SearchTarget::Camera;
    }
    const int groupID = index.data(ViewBroker::ROLE_GROUP_ID).toInt();
    if (groupID == -1)
        return SearchTarget::Empty;
    ViewBroker::CLogicAreaModel *group = model->FindAreaByAreaID(talvix::ID(groupID));
    if (group == nullptr)
        return SearchTarget::Stop;
    id = group->GetAreaID();
    return SearchTarget::Group;
}

void CBaseDisplayCtrl::ClearLabels()
{
    // The serials name the pictures to remove, so the list is emptied only afterwards.
    m_pPicList->DelPics(m_listLsh);
    m_listLsh.clear();
    m_ui.pPageInfo->HideAllPage();
}

void CBaseDisplayCtrl::ShowLabels(const QStringList &pictures, const QStringList &tips,
                                  const QList<Widgetry::CMultiPairData> &items)
{
    // Without pictures m_listLsh keeps what it held. After ClearLabels that is nothing, so the
    // loop below has no item to fill.
    if (!pictures.isEmpty()) {
        m_listLsh = m_pPicList->AddPics(pictures);
        m_pPicList->SetLabelTips(tips);
    }
    // Entry i of items belongs to picture i; the shorter list ends the loop.
    for (int i = 0; i < items.size() && i < m_listLsh.size(); ++i) {
        // Read, extended and written back, so that pairs the list has already stored for the
        // picture are kept.
        Widgetry::CMultiPairData item = m_pPicDataModel->GetItem(m_listLsh.at(i));
        const Widgetry::CMultiPairData &values = items.at(i);
        for (int key : {KEY_FILE_PATH, KEY_FILE_NAME, KEY_RECORD_ID, KEY_CAMERA_ID, KEY_OCCUR_TIME}) {
            const QVariant value = values.GetPairData(key);
            // A key the result does not carry is skipped, so it does not overwrite a stored value
            // with an empty one.
            if (value.isValid())
                item.InsertPairData(key, value);
        }
        m_pPicDataModel->AddItem(m_listLsh.at(i), item);
    }
    if (!items.isEmpty())
        m_ui.pPageInfo->ShowSelectedPage(1);
}

void CBaseDisplayCtrl::ResetDisplay(const QString &strTitle)
{
    m_ui.m_plabelName->setText(strTitle);
    ClearLabels();
    QDateTime stop = m_ui.m_pEditStopDateTime->dateTime();
    // The range ends at the last second of today, so that today's records are included. The start
    // is left as the user set it.
    stop.setTime(QTime(23, 59, 59));
    stop.setDate(QDate::currentDate());
    m_ui.m_pEditStopDateTime->setDateTime(stop);
    m_nRecordCount = 0;
}

bool CBaseDisplayCtrl::SaveSelected(const QString &strNone, bool bPicture)
{
    // Returns the serials and, through the model passed in, the data of the same pictures.
    const QList<unsigned int> serials = m_pPicList->GetSelectedPics(m_pSelectedModel);
    if (m_pSelectedModel->GetItemNum() == 0) {
        Notice(strNone);
        return false;
    }
    QStringList paths;
    for (unsigned int serial : serials)
        paths.append(m_pSelectedModel->GetItem(serial).GetPairData(KEY_FILE_PATH).toString());
    // Overwriting is passed as true, because SaveAsFiles has by then asked the operator about
    // files that exist.
    return SaveAsFiles(paths, bPicture, true);
}

// Calls remove with the record id of each selected picture, then takes the labels away. False
// means only that nothing was selected; a declined question also returns true. szLogFormat must
// take exactly one int, the picture's serial.
bool CBaseDisplayCtrl::RemoveSelected(const QString &strNone, const char *szLogFormat,
                                      const std::function<void(int)> &remove)
{
    const QList<unsigned int> serials = m_pPicList->GetSelectedPics(m_pSelectedModel);
    const int count = m_pSelectedModel->GetItemNum();
    if (count == 0) {
        Notice(strNone);
        return false;
    }
    if (Widgetry::CWarningDlg::CheckMessageInfo(tr("Delete File"), tr("Are you sure you want to delete selected files?"),
                                                this, QString()) != 1)
        return true;
    for (int i = 0; i < count && i < serials.size(); ++i) {
        const int id = m_pSelectedModel->GetItem(serials.at(i)).GetPairData(KEY_RECORD_ID).toInt();
        // Caught for each picture, so one failed removal is logged and the rest still go on.
        try {
            remove(id);
        } catch (const std::exception &) {
            Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(
                kLogger, Zezoz::FormatLogText(szLogFormat, int(serials.at(i))),
                ZEZOZ_LOCATION(kSource, "bool CBaseDisplayCtrl::RemovePicture()"));
        }
    }
    // Asked before DelPics, while the last selected picture is still in the list to search from.
    unsigned int next = m_pPicList->GetNextPicLsh(serials.last());
    m_pPicList->DelPics(serials);
    // With nothing after the deleted pictures, the first one left is selected; if none is left,
    // the selection stays empty.
    if (next == Widgetry::CPicLabelList::kNoSerial)
        next = m_pPicList->GetFirstPicLsh();
    if (next != Widgetry::CPicLabelList::kNoSerial)
        m_pPicList->SetPicSelected(next, true);
    return true;
}

QString CBaseDisplayCtrl::TimeText(int64_t nTime)
{
    // Gives local time. The cast keeps the low 32 bits, matching the values of ReadSearchRange; 0
    // reads as the start of 1970 in UTC, shifted by the local offset.
    return QDateTime::fromSecsSinceEpoch(qint64(uint32_t(nTime))).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
