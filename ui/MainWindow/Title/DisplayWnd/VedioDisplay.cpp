/*
 * Lists the clips of the local index by their still pictures and plays one on a double click. A
 * clip and its picture share a path except for the suffix: Search derives the .jpg path for the
 * label, while the item keeps the clip's own path for the later actions. A double click reads the
 * record again by its ID, takes the camera from it and hands the clip to a play window that is
 * kept for the next one.
 */
#include "VedioDisplay.h"

#include <vector>

#include "BasePlayWnd.h"
#include "LocalDataManager.h"
#include "LocalFileInterface.h"
#include "MainWindowManager.h"
#include "widgetry/MultiPairData.h"
#include "widgetry/PicDataModel.h"
#include "widgetry/PicLabelList.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Singleton.h"

namespace {

// The result may be null, so each caller tests it before use.
talvix::ILocalFile *LocalFile()
{
    return Zezoz::CSingleton<talvix::CLocalDataManager>::Instance()->GetLocalFile();
}

// The path with a final suffix replaced; a suffix inside a folder name stays.
QString ReplaceSuffix(const QString &strPath, const QString &strFrom, const QString &strTo)
{
    // The comparison is exact in case: "b.MP4" does not end in ".mp4" and comes back unchanged.
    if (!strPath.endsWith(strFrom, Qt::CaseSensitive))
        return strPath;
    // For "/a.mp4/b.mp4", 12 characters less 4 keep "/a.mp4/b", and the result is "/a.mp4/b.jpg".
    return strPath.left(strPath.size() - strFrom.size()) + strTo;
}

} // namespace

CVedioDisplay::CVedioDisplay(const Ui::CExplorer &ui, QWidget *pParent) : CBaseDisplayCtrl(ui, pParent)
{
    connect(m_pPicList, &Widgetry::CPicLabelList::SignalLabelDbClicked, this, &CVedioDisplay::OnLabelDbClicked);
}

QString CVedioDisplay::PicturePathOf(const QString &strClipPath)
{
    return ReplaceSuffix(strClipPath, QStringLiteral(".mp4"), QStringLiteral(".jpg"));
}

QString CVedioDisplay::ClipPathOf(const QString &strPicturePath)
{
    return ReplaceSuffix(strPicturePath, QStringLiteral(".jpg"), QStringLiteral(".mp4"));
}

void CVedioDisplay::InitDisplay()
{
    ResetDisplay(tr("Local Clip Files"));
}

void CVedioDisplay::Search()
{
    int64_t start = 0;
    int64_t stop = 0;
    // The range is read before the camera tree, so a bad range is reported first and no second
    // notice follows it.
    if (!ReadSearchRange(start, stop))
        return;
    talvix::ID id = talvix::INVALID_ID;
    const SearchTarget target = FindSearchTarget(tr("No group or camera is selected"), id);
    if (target == SearchTarget::Stop)
        return;
    std::vector<talvix::VideoFileRecord> records;
    talvix::ILocalFile *index = LocalFile();
    // A target that is Empty runs no query; the empty records then clear the list like a search
    // without hits.
    if (index != nullptr && target == SearchTarget::Camera)
        index->QueryVideoFiles(records, id, start, stop);
    else if (index != nullptr && target == SearchTarget::Group)
        index->QueryGroupVideoFiles(records, id, start, stop);

    m_nRecordCount = uint32_t(records.size());
    ClearLabels();
    QStringList pictures;
    QStringList tips;
    QList<Widgetry::CMultiPairData> items;
    for (const talvix::VideoFileRecord &record : records) {
        const QString path = Widgetry::ConvertToUnicode(record.FilePath);
        const QString name = Widgetry::ConvertToUnicode(record.FileName);
        // The picture's path is only derived, not looked for on the disk.
        pictures.append(PicturePathOf(path));
        // The division turns KB into MB: 1536 gives 1.50. A size of 5 gives 0.0049, which would
        // print as 0.00 and is raised to 0.01.
        const double megabytes = qMax(record.FileSize / 1024.0, 0.01);
        tips.append(tr("Name:") + QStringLiteral(" ") + name + QStringLiteral("\n") + tr("Path:") +
                    QStringLiteral(" ") + path + QStringLiteral("\n") + tr("Size(MB):") +
                    QString::number(megabytes, 'f', 2) + QStringLiteral("\n") + tr("Create Time:") +
                    QStringLiteral(" ") + TimeText(record.OccurTime));
        // No KEY_OCCUR_TIME here, unlike in the snapshot pane: this class uses the time in the
        // tool tip alone.
        Widgetry::CMultiPairData item;
        item.InsertPairData(KEY_FILE_PATH, path);
        item.InsertPairData(KEY_FILE_NAME, name);
        item.InsertPairData(KEY_RECORD_ID, uint32_t(record.ID));
        item.InsertPairData(KEY_CAMERA_ID, uint32_t(record.CameraID));
        items.append(item);
    }
    ShowLabels(pictures, tips, items);
    if (!pictures.isEmpty())
        m_pPicList->show();
}

bool CVedioDisplay::SaveAs()
{
    return SaveSelected(tr("Please choose a clip."), false);
}

bool CVedioDisplay::RemovePicture()
{
    // The lambda is given the clip's record ID and deletes by it, so the row goes whatever the
    // label's serial is.
    return RemoveSelected(tr("Please choose a clip."), "[dbError: Remove Clip File %d Failed.]", [](int id) {
        if (talvix::ILocalFile *index = LocalFile())
            index->DeleteVideoFile(id);
    });
}

bool CVedioDisplay::SendEmail()
{
    return false;
}

void CVedioDisplay::OnLabelDbClicked(unsigned int nSerial)
{
    // A serial that is not in the present list has no item behind it.
    if (!m_listLsh.contains(nSerial))
        return;
    const Widgetry::CMultiPairData item = m_pPicDataModel->GetItem(nSerial);
    // The item already holds the clip's path, so one ending in ".mp4" passes through unchanged;
    // one ending in ".jpg" would be turned into its clip.
    const QString clipPath = ClipPathOf(item.GetPairData(KEY_FILE_PATH).toString());
    talvix::VideoFileRecord record;
    talvix::ILocalFile *index = LocalFile();
    // The index decides here, not the disk: a clip whose row was removed after the search gives
    // the notice even if its file is still there.
    if (index == nullptr || !index->GetVideoFile(record, item.GetPairData(KEY_RECORD_ID).toInt())) {
        Failure(clipPath + QStringLiteral(" ") + tr("is not exist."));
        return;
    }
    // The QPointer is null before the first clip and again once the window has been destroyed;
    // otherwise the same window takes the next clip.
    if (m_pPlayWnd.isNull())
        m_pPlayWnd = new CBasePlayWnd(Talvix::CMainWindowManager::Instance()->GetMainWindow(), false);
    // Set from the record just read, and before StartFile, so the window has the right camera when
    // the clip begins.
    m_pPlayWnd->m_nCameraID = record.CameraID;
    m_pPlayWnd->raise();
    m_pPlayWnd->show();
    // A path the player refuses leaves it none: the start then fails
    // rather than playing the previous clip under this clip's camera.
    m_pPlayWnd->StartFile(Widgetry::ConvertFromUnicode(clipPath), this);
}

CBasePlayWnd *CVedioDisplay::GetPlayWnd() const
{
    // Null until a clip has been opened, so callers must test it.
    return m_pPlayWnd;
}
