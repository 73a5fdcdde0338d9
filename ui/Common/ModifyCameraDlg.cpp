/*
 * Edits one camera's connection settings through two sets of values indexed by Field, m_current
 * and m_loaded. The constructor picks a form and fills its combos from kChoices, then brings the
 * stored values onto the screen. On confirm, ReadControls takes the combos back into m_current and
 * marks in m_written which fields may be written; ApplyToCamera writes them, and
 * ApplyToCopyTargets does so for the other chosen cameras too. Choosing targets writes nothing
 * until then. Confirming closes the dialog only when the name was saved and no camera failed.
 */
#include "ModifyCameraDlg.h"

#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegExp>

#include "Camera.h"
#include "ChanPicFrame.h"
#include "CheckedEncodeGroupModel.h"
#include "CopytoDlg.h"
#include "GroupCameraOperation.h"
#include "featuregrid/ChannelInputAbility.h"
#include "ui_ModifyCameraDlg.h"
#include "ui_ModifyCameraNoPictureDlg.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/RegExpValidator.h"
#include "widgetry/SortFilterModel.h"
#include "widgetry/TextConvert.h"
#include "widgetry/ToolTip.h"

namespace {

// One combo item: its text and the number kept as the item's data, which is what the camera gets.
// The numbers have gaps, so an index cannot replace them: "Seventh Stream" is at index 6 but has
// the value 7.
struct Choice
{
    const char *pText;
    int nValue;
};

// The items of each combo, in field order; the texts are translated in the
// dialog's context.
const std::vector<Choice> kChoices[] = {
    {{QT_TRANSLATE_NOOP("CModifyCameraDlg", "TCP"), 0},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "UDP"), 1},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "MCAST"), 2},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "RTSP Over HTTP"), 5},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "HRUDP"), 6}},
    {{QT_TRANSLATE_NOOP("CModifyCameraDlg", "Main Stream"), 0},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Sub Stream"), 1},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Third Stream"), 2},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Virtual Stream"), 3},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Fifth Stream"), 4},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Sixth Stream"), 5},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Seventh Stream"), 7},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Eighth Stream"), 8},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Ninth Stream"), 9},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Tenth Stream"), 10}},
    {{QT_TRANSLATE_NOOP("CModifyCameraDlg", "Main Stream"), 0},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Sub Stream"), 1}},
    {{QT_TRANSLATE_NOOP("CModifyCameraDlg", "Normal Playback"), 0},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Left Rotate"), 1},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Right Rotate"), 2},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Reserve Rotate"), 3}},
    {{QT_TRANSLATE_NOOP("CModifyCameraDlg", "Smooth"), 0},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Balance"), 1},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "High Definition"), 2},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "Super Definition"), 3}},
    {{QT_TRANSLATE_NOOP("CModifyCameraDlg", "Private"), 0},
     {QT_TRANSLATE_NOOP("CModifyCameraDlg", "RTSP"), 1}},
};

// field indexes kChoices and must be below kFieldCount. Gaps count as absent: for kStreamType, 6
// gives false and 7 gives true.
bool InTable(int field, int value)
{
    for (const Choice &choice : kChoices[field])
        if (choice.nValue == value)
            return true;
    return false;
}

// The stream types whose bit is the type itself, and those one below it
// (there is no type 6).
int StreamTypeBit(int nStreamType)
{
    if (nStreamType >= 1 && nStreamType <= 5)
        return nStreamType;
    // Closes the gap left by 6: type 7 gives bit 6, type 10 gives bit 9.
    if (nStreamType >= 7 && nStreamType <= 10)
        return nStreamType - 1;
    // The main stream, 0, ends here, and so does a number outside both ranges.
    return 0;
}

// Runs every step, whatever an earlier one answered.
class AllOf
{
public:
    // The argument is evaluated before the call, so the setter has already run when its answer is
    // folded in; a chain of && would stop at the first false. One false answer stays to the end.
    void operator+=(bool bStep) { m_bOk = bStep && m_bOk; }
    explicit operator bool() const { return m_bOk; }

private:
    bool m_bOk = true;
};

// The value of "High Definition" in kChoices, used while the video level combo is hidden.
const int kHiddenVideoLevel = 2;

} // namespace

CModifyCameraDlg::CModifyCameraDlg(const talvix::CameraRef &camera, QWidget *pParent)
    : CBaseDialogWithBottom(pParent),
      m_pOperation(new talvix::CGroupCameraOperation), m_current{}, m_loaded{}
{
    SetCloseBtnVisible(true);
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnOKBtnClicked()));
    m_camera = camera;
    // The other fields start at 0, a value each table has, so LoadValues can leave a field alone
    // when the stored number is unknown.
    m_current[kVideoLevel] = kHiddenVideoLevel;
    m_loaded = m_current;
    m_written.fill(true);
    // Must be set before Init(), which asks IsCompact() for the form to build. It is read once, so
    // the layout stays the same for the dialog's life.
    m_nChannelValue6 = m_camera->GetChannelValue6();
    Init();
    if (m_ui.pChanPicFrame != nullptr)
        m_ui.pChanPicFrame->SetCamera(m_camera);
    // The order matters: Init() has created and filled the combos, LoadValues() sets m_current,
    // and UpdateControls() selects the items by it.
    LoadValues();
    UpdateControls();
    if (IsCompact())
        setFixedSize(360, 250);
    else
        setFixedSize(880, 550);
}

// Defined here because the unique_ptr members need the complete types to delete them, and the
// header only declares those.
CModifyCameraDlg::~CModifyCameraDlg() = default;

// Works on either form through the member names they share. Combos and labels must be listed in
// the order of Field, since all other code indexes them by it.
template <class Form> void CModifyCameraDlg::TakeControls(Form &form)
{
    m_ui.pEditName = form.m_pEditName;
    m_ui.combos = {form.m_pComboxProtocal,           form.m_pComboxStreamType,
                   form.m_pComboxPlaybackStreamType, form.m_pComboxRotateType,
                   form.m_pComboxVideoLevel,         form.m_pComboxStreamProtocol};
    m_ui.labels = {form.labelProtocal,   form.labelStreamType, form.labelPlaybackStreamType,
                   form.labelRotateType, form.labelVideoLevel, form.labelStreamProtocol};
    m_ui.pBtnCopy = form.m_pBtnCopy;
}

void CModifyCameraDlg::Init()
{
    FeatureGrid::ChannelInputAbility ability{std::string()};
    unsigned int result = 0;
    FeatureGrid::ChannelInputAbility::GetChannelInputAbility(
        ability, result, m_camera->GetChannelValue3(), m_camera->GetChannelValue28(),
        std::string());
    const bool playback = ability.bSupport && ability.HasStreamCapability(
                                                  FeatureGrid::ChannelInputAbility::kMainAndSub);

    if (IsCompact()) {
        m_pCompactForm.reset(new Ui::CModifyCameraNoPictureDlg);
        m_pCompactForm->setupUi(GetSetUpUiWidget());
        TakeControls(*m_pCompactForm);
    } else {
        m_pPictureForm.reset(new Ui::CModifyCameraDlg);
        m_pPictureForm->setupUi(GetSetUpUiWidget());
        TakeControls(*m_pPictureForm);
        m_ui.pChanPicFrame = m_pPictureForm->m_pChanPicFrame;
        m_ui.pRefreshPicBtn = m_pPictureForm->m_pRefreshPicBtn;
        connect(m_ui.pRefreshPicBtn, SIGNAL(clicked()), this, SLOT(OnRefreshChanPicBtn()));
    }
    // Hiding a combo does not take its field out of use: it is still filled and selected, and
    // ReadControls still reads its item, so the value loaded is written back.
    m_ui.labels[kPlaybackStreamType]->setVisible(playback);
    m_ui.combos[kPlaybackStreamType]->setVisible(playback);
    if (IsCompact()) {
        m_ui.labels[kStreamProtocol]->hide();
        m_ui.combos[kStreamProtocol]->hide();
    }

    m_ui.pEditName->setValidator(
        new Widgetry::CRegExpValidator(Widgetry::CRegExpValidator::kName, m_ui.pEditName));
    m_ui.pEditName->setFocus();

    for (Field field : {kRotateType, kVideoLevel, kStreamProtocol, kPlaybackStreamType})
        m_ui.labels[field]->setText(m_ui.labels[field]->text() + ":");
    const talvix::SupportedVideoLevels levels = m_camera->GetSupportedVideoLevels();
    for (int field = 0; field < kFieldCount; ++field) {
        for (const Choice &choice : kChoices[field]) {
            // A level the channel does not offer gets no item, so the video level combo may lack
            // the current value or be empty; UpdateControls then selects nothing and ReadControls
            // keeps the loaded level.
            if (field == kVideoLevel && !levels.levels[choice.nValue])
                continue;
            m_ui.combos[field]->addItem(tr(choice.pText), choice.nValue);
        }
    }
    connect(m_ui.pBtnCopy, SIGNAL(clicked()), this, SLOT(OnCopytoClicked()));
}

void CModifyCameraDlg::LoadValues()
{
    // Must follow the order of Field, as the loop pairs each number with the table of the same
    // index.
    const int stored[kFieldCount] = {
        m_camera->GetProtocolType(), m_camera->GetStreamType(), m_camera->GetPlaybackStreamType(),
        m_camera->GetRotateType(),   m_camera->GetVideoLevel(), m_camera->GetStreamProtocolType()};
    // A number missing from the table leaves the constructor's default: a stored stream type of 6
    // is loaded as 0, the main stream.
    for (int field = 0; field < kFieldCount; ++field)
        if (InTable(field, stored[field]))
            m_current[field] = stored[field];
    // Copied after unknown numbers were replaced, so that replacement alone does not count as a
    // change on confirm.
    m_loaded = m_current;
}

void CModifyCameraDlg::UpdateControls()
{
    const bool oneSource = m_camera->GetChannelValue27() == 2;
    for (Field field : {kProtocol, kRotateType, kStreamProtocol})
        m_ui.combos[field]->setEnabled(true);
    m_ui.pBtnCopy->setEnabled(true);
    // With channel value 27 at 2 there is no stream to choose. The combos are only disabled, so
    // ReadControls still reads them.
    m_ui.combos[kStreamType]->setEnabled(!oneSource);
    m_ui.combos[kPlaybackStreamType]->setEnabled(!oneSource);
    if (m_ui.pRefreshPicBtn != nullptr)
        m_ui.pRefreshPicBtn->setEnabled(!IsCompact());
    m_ui.combos[kVideoLevel]->setEnabled(IsCompact());

    // Looks for the item's data, not its position: protocol 5 selects index 3. Without a match
    // findData gives -1, which leaves the combo with no current item.
    for (int field = 0; field < kFieldCount; ++field)
        m_ui.combos[field]->setCurrentIndex(m_ui.combos[field]->findData(m_current[field]));

    m_ui.labels[kVideoLevel]->setVisible(IsCompact());
    m_ui.combos[kVideoLevel]->setVisible(IsCompact());
    // The compact layout is left with the rotate type, the video level and, where Init() found
    // support for it, the playback stream type.
    for (Field field : {kStreamType, kProtocol, kStreamProtocol}) {
        m_ui.labels[field]->setVisible(!IsCompact());
        m_ui.combos[field]->setVisible(!IsCompact());
    }
}

void CModifyCameraDlg::SetCameraName(const QString &strName)
{
    m_ui.pEditName->setText(strName);
    m_strName = strName;
}

QString CModifyCameraDlg::GetCameraName() const
{
    return m_ui.pEditName->text().trimmed();
}

bool CModifyCameraDlg::MarkStreamTypeDisplayed(const talvix::CameraRef &camera, int nStreamType)
{
    // Type 7 gives 1 << 6 = 64; a mask of 3 lacks that bit, so 67 is written. A bit already there
    // counts as success.
    const int bit = 1 << StreamTypeBit(nStreamType);
    const int mask = camera->GetStreamTypeDisplay();
    if ((mask & bit) != 0)
        return true;
    return camera->SetStreamTypeDisplay(mask | bit);
}

void CModifyCameraDlg::ReadControls()
{
    // Shown or hidden is the dialog's own choice, whether or not it is on
    // screen yet.
    for (int field = 0; field < kFieldCount; ++field) {
        Widgetry::CComboBox *combo = m_ui.combos[field];
        const bool shown = combo->isVisibleTo(this);
        m_written[field] = true;
        // The picture layout offers no level, so the fixed one is taken whatever was loaded. It
        // matters for copy targets, as ApplyToCamera writes a level only for channel value 6 at 1.
        if (field == kVideoLevel && !shown)
            m_current[field] = kHiddenVideoLevel;
        else if (shown && combo->currentIndex() < 0) {
            // Nothing to choose from (a level the channel does not offer):
            // the camera keeps what it has.
            m_current[field] = m_loaded[field];
            // Both apply functions skip the field, and its value equal to m_loaded keeps it from
            // counting as a change.
            m_written[field] = false;
        } else
            m_current[field] = combo->currentData().toInt();
    }
}

int CModifyCameraDlg::Written(Field field) const
{
    const int value = m_current[field];
    // 0 is in every table, so the fallback is itself a valid choice.
    if (!InTable(field, value))
        return 0;
    if (field == kPlaybackStreamType || field == kStreamProtocol)
        return value == 1 ? 1 : 0;
    return value;
}

bool CModifyCameraDlg::ApplyToCamera()
{
    AllOf ok;
    if (m_written[kProtocol])
        ok += m_camera->SetProtocolType(Written(kProtocol));
    // The mask of displayed types is updated along with the type, so that the type just set is
    // among those shown.
    if (m_written[kStreamType]) {
        ok += m_camera->SetStreamType(Written(kStreamType));
        ok += MarkStreamTypeDisplayed(m_camera, Written(kStreamType));
    }
    if (m_written[kPlaybackStreamType])
        ok += m_camera->SetPlaybackStreamType(Written(kPlaybackStreamType));
    if (m_written[kRotateType])
        ok += m_camera->SetRotateType(Written(kRotateType));
    if (m_written[kStreamProtocol])
        ok += m_camera->SetStreamProtocolType(Written(kStreamProtocol));
    // The level goes to the camera straight from m_current, and only for the kind of channel that
    // gets the compact layout.
    if (m_camera->GetChannelValue6() == 1 && m_written[kVideoLevel])
        ok += m_camera->SetVideoLevel(m_current[kVideoLevel]);
    return static_cast<bool>(ok);
}

void CModifyCameraDlg::ApplyToCopyTargets(QStringList &failed)
{
    // The dialog's own camera comes first; its failure is listed with the others and does not stop
    // the copying.
    if (!ApplyToCamera())
        failed.append(Widgetry::ConvertToUnicode(m_camera->GetName()));
    for (talvix::ID id : m_copyTargets) {
        // Made anew in each pass, so a camera found for an earlier id cannot be taken for this
        // one.
        talvix::CameraRef target;
        m_pOperation->FindCamera(target, id, talvix::INVALID_ID);
        if (!target)
            continue; // removed meanwhile
        AllOf ok;
        if (m_written[kProtocol])
            ok += target->SetProtocolType(Written(kProtocol));
        if (m_written[kRotateType])
            ok += target->SetRotateType(Written(kRotateType));
        if (m_written[kStreamProtocol])
            ok += target->SetStreamProtocolType(Written(kStreamProtocol));
        // The target's own channel decides here, not the dialog's camera, and the main stream is
        // set even if the stream fields are not marked as written.
        if (target->GetChannelValue27() == 2) {
            // One stream source: the main stream only.
            ok += target->SetStreamType(0);
            ok += MarkStreamTypeDisplayed(target, 0);
            ok += target->SetPlaybackStreamType(0);
        } else {
            if (m_written[kStreamType]) {
                ok += target->SetStreamType(Written(kStreamType));
                ok += MarkStreamTypeDisplayed(target, Written(kStreamType));
            }
            if (m_written[kPlaybackStreamType])
                ok += target->SetPlaybackStreamType(Written(kPlaybackStreamType));
        }
        // Judged by the target's channel value 5, so a level is copied only to targets where that
        // is 100.
        if (target->GetChannelValue5() == 100 && m_written[kVideoLevel])
            ok += target->SetVideoLevel(m_current[kVideoLevel]);
        // A target is listed once, however many of its steps failed.
        if (!ok)
            failed.append(Widgetry::ConvertToUnicode(target->GetName()));
    }
}

void CModifyCameraDlg::OnOKBtnClicked()
{
    if (GetCameraName().isEmpty()) {
        m_ui.pEditName->setFocus();
        Widgetry::CToolTip::ShowText(m_ui.pEditName->mapToGlobal(QPoint(0, 0)),
                                     tr("Name cannot be empty."), m_ui.pEditName);
        return;
    }
    // Taken before anything is written, so the notice below rests on the channel as it was when
    // the user confirmed.
    const int reconnectClass = m_camera->GetChannelValue27();
    ReadControls();

    // The name is saved here rather than by the opener after acceptance:
    // a name that cannot be saved keeps the dialog open and is told, never
    // covered by the notice of success.
    const bool renamed = m_pOperation->ModifyCamera(m_camera->GetID(), GetCameraName());

    QStringList failed;
    // A failed rename does not stop this: the parameters are written either way. With targets
    // chosen, ApplyToCopyTargets writes the dialog's own camera too.
    if (m_copyTargets.isEmpty()) {
        if (!ApplyToCamera())
            failed.append(Widgetry::ConvertToUnicode(m_camera->GetName()));
    } else {
        ApplyToCopyTargets(failed);
    }

    if (!failed.isEmpty()) {
        // The targets stay chosen, so that saving again copies again.
        QString text = tr("Modify camera connection parameters failed, failed list:");
        for (const QString &name : failed)
            text += "\n" + name;
        ViewBroker::CInformationMgr::ShowFailureAndAddEvent(text, parentWidget());
        return;
    }
    // The parameters are written by now but the name is not. m_loaded stays as it was, so a later
    // confirm still sees the change and can mention reconnecting.
    if (!renamed)
        return;
    // Compares the connection fields alone; neither the name nor the copying counts. With channel
    // value 27 at 3 the notice never mentions reconnecting.
    const bool changed = m_current != m_loaded;
    const QString text = reconnectClass != 3 && changed
                             ? tr("Save successful. It will take effect after reconnecting.")
                             : tr("Saving succeeded.");
    ViewBroker::CInformationMgr::ShowInformationAtScreenRightBottom(text, parentWidget(), false,
                                                                    false, false);
    m_loaded = m_current;
    m_copyTargets.clear();
    accept();
}

void CModifyCameraDlg::OnCopytoClicked()
{
    CCopytoDlg dialog(Widgetry::ConvertToUnicode(m_camera->GetName()), this);
    dialog.HideCopyItems();
    // Has no parent, so it is deleted by hand below, after the checked ids have been read from it.
    auto *model = new CCheckedEncodeGroupModel(nullptr);
    auto *proxy = new Widgetry::CSecondarySortFilterModel(this);
    proxy->setSourceModel(model);
    proxy->setDynamicSortFilter(true);
    proxy->setFilterKeyColumn(0);
    // Matching rows are hidden, not kept. The pattern below is anchored at both ends, so id 12
    // hides 12 but not 112 or 120.
    proxy->SetFilterMode(Widgetry::CSortFilterModel::FILTER_HIDE_MATCHES);
    proxy->setFilterRole(ViewBroker::ROLE_CAMERA_ID);
    // "copy settings of this camera to others": it is not offered itself.
    proxy->setFilterRegExp(
        QRegExp("^" + QString::number(m_camera->GetID()) + "$", Qt::CaseSensitive));
    dialog.SetModel(proxy);
    // Accepting replaces the earlier choice; cancelling leaves it, so targets picked before still
    // get the settings on confirm.
    if (dialog.exec() == QDialog::Accepted)
        m_copyTargets = model->GetCheckedCameraIDs();
    delete model;
    // Emptied by the model's end; it goes once the copy-to dialog is gone.
    proxy->deleteLater();
}

void CModifyCameraDlg::OnRefreshChanPicBtn()
{
    if (m_ui.pChanPicFrame != nullptr)
        m_ui.pChanPicFrame->RefreshPicture();
}

void CModifyCameraDlg::keyPressEvent(QKeyEvent *pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // Not passed on to the base class, so one press confirms once.
        OnOKBtnClicked();
        return;
    default:
        CBaseDialogWithBottom::keyPressEvent(pEvent);
    }
}

void CModifyCameraDlg::paintEvent(QPaintEvent *pEvent)
{
    CBaseDialogWithBottom::paintEvent(pEvent);
    // Each repaint of the dialog prompts the frame, so the opener need not ask for the picture;
    // the compact layout has no frame.
    if (m_ui.pChanPicFrame != nullptr)
        m_ui.pChanPicFrame->UpdatePicture();
}
