/*
 * Lists the pictures of the local index as thumbnails and saves, removes, prints or opens the ones
 * the user picks. Search turns each record into a label, a tool tip and an item; the later actions
 * read paths and IDs back from the items instead of querying again. A file may have gone since the
 * search, so printing and the viewer check that it exists.
 */
#include "SnapShotDisplayPicture.h"

#include <vector>

#include <QFileInfo>

#include "CameraInterface.h"
#include "LocalDataManager.h"
#include "LocalFileInterface.h"
#include "MutiPrintDialog.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/MultiPairData.h"
#include "widgetry/PicDataModel.h"
#include "widgetry/PicLabelList.h"
#include "widgetry/SnapShotDialog.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Singleton.h"

CSnapShotDisplayPicture::CSnapShotDisplayPicture(const Ui::CExplorer &ui, QWidget *pParent)
    : CBaseDisplayCtrl(ui, pParent)
{
    connect(m_pPicList, &Widgetry::CPicLabelList::SignalLabelDbClicked, this,
            &CSnapShotDisplayPicture::OnLabelDbClicked);
}

void CSnapShotDisplayPicture::InitDisplay()
{
    ResetDisplay(tr("Local Snapshot Files"));
}

void CSnapShotDisplayPicture::Search()
{
    int64_t start = 0;
    int64_t stop = 0;
    // This check and the one on the target both come before ClearLabels, so a refused search
    // leaves the previous result on screen.
    if (!ReadSearchRange(start, stop))
        return;
    talvix::ID id = talvix::INVALID_ID;
    const SearchTarget target = FindSearchTarget(tr("No group or camera is selected."), id);
    if (target == SearchTarget::Stop)
        return;
    std::vector<talvix::PictureFileRecord> records;
    talvix::ILocalFile *index = Zezoz::CSingleton<talvix::CLocalDataManager>::Instance()->GetLocalFile();
    // SearchTarget::Empty matches neither branch: records stays empty and the code below clears
    // the list and shows no labels. A null index ends the same way.
    if (index != nullptr && target == SearchTarget::Camera)
        index->QueryPictureFiles(records, id, start, stop);
    else if (index != nullptr && target == SearchTarget::Group)
        index->QueryGroupPictureFiles(records, id, start, stop);

    m_nRecordCount = uint32_t(records.size());
    ClearLabels();
    // The three lists run in step: position n of each belongs to the same record, as ShowLabels
    // needs.
    QStringList pictures;
    QStringList tips;
    QList<Widgetry::CMultiPairData> items;
    for (const talvix::PictureFileRecord &record : records) {
        const QString path = Widgetry::ConvertToUnicode(record.FilePath);
        const QString name = Widgetry::ConvertToUnicode(record.FileName);
        pictures.append(path);
        // A size of 0 is shown as 1 KB, so no picture appears to be empty.
        tips.append(tr("Name:") + QStringLiteral(" ") + name + QStringLiteral("\n") + tr("Path:") +
                    QStringLiteral(" ") + path + QStringLiteral("\n") + tr("Size(KB):") +
                    QString::number(record.FileSize > 0 ? record.FileSize : 1) + QStringLiteral("\n") +
                    tr("Create Time:") + QStringLiteral(" ") + TimeText(record.OccurTime));
        // The types matter to the readers: OnPrint takes the camera ID back with toUInt and the
        // time with toLongLong.
        Widgetry::CMultiPairData item;
        item.InsertPairData(KEY_FILE_PATH, path);
        item.InsertPairData(KEY_FILE_NAME, name);
        item.InsertPairData(KEY_RECORD_ID, uint32_t(record.ID));
        item.InsertPairData(KEY_CAMERA_ID, uint32_t(record.CameraID));
        item.InsertPairData(KEY_OCCUR_TIME, qint64(record.OccurTime));
        items.append(item);
    }
    ShowLabels(pictures, tips, items);
}

bool CSnapShotDisplayPicture::SaveAs()
{
    return SaveSelected(tr("Please choose a picture."), true);
}

bool CSnapShotDisplayPicture::RemovePicture()
{
    // The lambda gets a record ID, not a label's serial, and looks the index up anew for each row.
    return RemoveSelected(tr("Please choose a picture."), "[dbError: Remove Snapshot File %d Failed.]", [](int id) {
        if (talvix::ILocalFile *index = Zezoz::CSingleton<talvix::CLocalDataManager>::Instance()->GetLocalFile())
            index->DeletePictureFile(id);
    });
}

bool CSnapShotDisplayPicture::SendEmail()
{
    // This pane sends no mail; the answer is a fixed false.
    return false;
}

void CSnapShotDisplayPicture::OnPrint()
{
    // The serials returned here are the keys for GetItem on m_pSelectedModel below, so the
    // selection must be taken before the model is counted or read.
    const QList<unsigned int> serials = m_pPicList->GetSelectedPics(m_pSelectedModel);
    if (m_pSelectedModel->GetItemNum() == 0) {
        Notice(tr("Please choose a picture."));
        return;
    }
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    QVector<PrintPictureInfo> infos;
    QString missing;
    for (unsigned int serial : serials) {
        const Widgetry::CMultiPairData item = m_pSelectedModel->GetItem(serial);
        talvix::ICamera *camera =
            controller != nullptr ? controller->GetICameraByID(item.GetPairData(KEY_CAMERA_ID).toUInt()) : nullptr;
        // The camera supplies the name printed with the picture, so a picture whose camera cannot
        // be found is left out.
        if (camera == nullptr)
            continue;
        const QString path = item.GetPairData(KEY_FILE_PATH).toString();
        if (QFileInfo::exists(path))
            infos.append(PrintPictureInfo{Widgetry::ConvertToUnicode(camera->GetName()),
                                          TimeText(item.GetPairData(KEY_OCCUR_TIME).toLongLong()), path});
        else
            missing += item.GetPairData(KEY_FILE_NAME).toString();
    }
    // Missing files are gathered into one notice after the loop, and the dialog still opens with
    // the pictures that were found.
    if (!missing.isEmpty())
        Failure(missing + QStringLiteral(" ") + tr("File does not exist."));
    CMutiPrintDialog dialog(this);
    // The infos go in before the document is built, and it is built before exec, which returns
    // only when the dialog is closed.
    dialog.SetPrintInfos(infos);
    dialog.BuildPrintDocument();
    dialog.exec();
}

void CSnapShotDisplayPicture::OnLabelDbClicked(unsigned int nSerial)
{
    // Only serials of the present list have an item to read; others are ignored.
    if (!m_listLsh.contains(nSerial))
        return;
    const QString path = m_pPicDataModel->GetItem(nSerial).GetPairData(KEY_FILE_PATH).toString();
    if (!QFileInfo::exists(path)) {
        Failure(tr("Snapshot File does not exist."));
        return;
    }
    // The QPointer turns null when the viewer is destroyed, and the next double click then makes a
    // new one. Until then one viewer is reused, so a second picture replaces the first.
    if (m_pSnapShotDialog.isNull())
        m_pSnapShotDialog = new Widgetry::CSnapShotDialog(this);
    m_pSnapShotDialog->SetSnapFile(path);
    m_pSnapShotDialog->show();
}

Widgetry::CSnapShotDialog *CSnapShotDisplayPicture::GetSnapShotDialog() const
{
    // Null until the first double click on a picture that exists.
    return m_pSnapShotDialog;
}
