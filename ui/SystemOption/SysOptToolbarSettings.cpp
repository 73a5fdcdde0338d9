/*
 * Shows the toolbar buttons of live view and playback as two strips of icons and stores their
 * order and visibility. LoadConfig spreads one record of slots over the strips, and SaveConfig
 * gathers them back into one. Clicks and drags change only the strips until then. The remembered
 * ids and flags are the baseline for IsModified and are renewed after a load and after a
 * successful write.
 */
#include "SysOptToolbarSettings.h"

#include <QPixmap>

#include "SysOptWidgetForm.h"
#include "ToolbarConfig.h"

namespace Talvix {

using talvix::ToolbarItemArray;

namespace {

// Divides both the slots of the record and the tool ids: 0 to 7 belong to live view, 8 and above
// to playback.
const int kPreviewSlots = 8;

struct Tool
{
    const char *text;
    const char *icon;
};

// The index is the tool id kept in the stored record, so entries must not be moved. Snapshot,
// Record and Digital Zoom appear twice because playback has its own ids for them, 8 to 10. The
// macro only marks the texts for translation; ToolText translates them when asked, so a change of
// language needs no new table.
const Tool kTools[ToolbarItemArray::kSlotCount] = {
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Stop Preview"), "cfg_stopsmall"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Snapshot"), "cfg_snapshotsmall"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Record"), "cfg_record"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "PTZ Control"), "cfg_ptz"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Talking"), "cfg_speech"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Digital Zoom"), "cfg_ezoom"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Playback"), "cfg_switch"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Config"), "cfg_remoteconfigure"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Snapshot"), "cfg_snapshotsmall"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Record"), "cfg_record"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Digital Zoom"), "cfg_ezoom"},
    {QT_TRANSLATE_NOOP("Talvix::CSysOptToolbarSettings", "Download"), "cfg_download"},
};

bool IsTool(int nId)
{
    return nId >= 0 && nId < ToolbarItemArray::kSlotCount;
}

} // namespace

QString CSysOptToolbarSettings::ToolText(int nId)
{
    return IsTool(nId) ? tr(kTools[nId].text) : QString();
}

QString CSysOptToolbarSettings::ToolIconPath(int nId, bool bShown)
{
    if (!IsTool(nId))
        return QString();
    // Tool 2 gives a name ending in cfg_record_click.png when shown and cfg_record.png when not.
    return QStringLiteral(":/Talvix/ToolbarCfg/Images/Public/Control/Toolbar/%1%2.png")
        .arg(QLatin1String(kTools[nId].icon), bShown ? QStringLiteral("_click") : QString());
}

CSysOptToolbarSettings::CSysOptToolbarSettings(Ui::CSysOptWidget *pForm, QWidget *pOwner) : CBaseSysOpt(pForm, pOwner)
{
    const struct {
        Widgetry::CToolIconView *view;
        const char *mime;
    } views[] = {{m_pForm->m_pListWidgetPreview, "Preview"}, {m_pForm->m_pListWidgetPlayback, "Playback"}};
    // Two rows of pictures with their captions, in the program's font, need
    // 170 pixels; at 156 the second row's captions were cut.
    for (const auto &v : views) {
        v.view->setFixedSize(463, 170);
        v.view->SetMimeData(QLatin1String(v.mime));
        connect(v.view, &QListWidget::itemClicked, this, &CSysOptToolbarSettings::OnModifyToolIcon);
        v.view->setIconSize(QSize(62, 62));
        v.view->setSpacing(0);
    }
    // The hints are longer than the page is wide.
    m_pForm->label_30->setWordWrap(true);
    m_pForm->label_31->setWordWrap(true);
}

void CSysOptToolbarSettings::RememberLoaded()
{
    // Reads the baseline back from the strips rather than from the record, so IsModified compares
    // two results of the same call.
    m_pForm->m_pListWidgetPreview->GetAllAddedToolType(m_previewIds, m_previewShown);
    m_pForm->m_pListWidgetPlayback->GetAllAddedToolType(m_playbackIds, m_playbackShown);
}

bool CSysOptToolbarSettings::LoadConfig()
{
    // The strips are emptied before the settings are looked up, so a load that fails leaves no old
    // icons behind.
    m_pForm->m_pListWidgetPreview->clear();
    m_pForm->m_pListWidgetPlayback->clear();
    talvix::CToolbarConfig *toolbar = ToolbarSettings();
    if (toolbar == nullptr)
        return false;
    const ToolbarItemArray record = toolbar->CopyToolbarParam();
    for (int i = 0; i < ToolbarItemArray::kSlotCount; ++i) {
        // Slot and id are separate: after a reorder, slot 0 may hold tool 3. The slot decides the
        // strip and the place in it, the id the picture and text.
        const int id = record.tool[i];
        const bool shown = record.shown[i];
        Widgetry::CToolIconView *view =
            i < kPreviewSlots ? m_pForm->m_pListWidgetPreview : m_pForm->m_pListWidgetPlayback;
        view->AddToolIcon(QPixmap(ToolIconPath(id, shown)), ToolText(id), id, shown);
    }
    RememberLoaded();
    return true;
}

bool CSysOptToolbarSettings::IsModified()
{
    QVector<int> previewIds, playbackIds;
    QVector<bool> previewShown, playbackShown;
    m_pForm->m_pListWidgetPreview->GetAllAddedToolType(previewIds, previewShown);
    m_pForm->m_pListWidgetPlayback->GetAllAddedToolType(playbackIds, playbackShown);
    // The vectors compare element by element, so swapping two icons, from 0, 1 to 1, 0, is a
    // change even when both stay shown.
    return previewIds != m_previewIds || previewShown != m_previewShown || playbackIds != m_playbackIds ||
           playbackShown != m_playbackShown;
}

bool CSysOptToolbarSettings::SaveConfig(SysOptSaveResult &result)
{
    talvix::CToolbarConfig *toolbar = ToolbarSettings();
    if (toolbar == nullptr)
        return false;
    QVector<int> previewIds, playbackIds;
    QVector<bool> previewShown, playbackShown;
    m_pForm->m_pListWidgetPreview->GetAllAddedToolType(previewIds, previewShown);
    m_pForm->m_pListWidgetPlayback->GetAllAddedToolType(playbackIds, playbackShown);
    ToolbarItemArray record;
    for (int i = 0; i < previewIds.size() && i < kPreviewSlots; ++i) {
        record.shown[i] = previewShown[i];
        // An id that does not belong to live view is not copied, and the slot keeps the tool a new
        // record has there. The flag is taken over either way.
        if (previewIds[i] >= 0 && previewIds[i] < kPreviewSlots)
            record.tool[i] = previewIds[i];
    }
    // Playback positions are moved up by 8, so the second icon goes to slot 9, and the loop ends
    // before it would pass the last slot.
    for (int i = 0; i < playbackIds.size() && kPreviewSlots + i < ToolbarItemArray::kSlotCount; ++i) {
        record.shown[kPreviewSlots + i] = playbackShown[i];
        if (playbackIds[i] >= kPreviewSlots && playbackIds[i] < ToolbarItemArray::kSlotCount)
            record.tool[kPreviewSlots + i] = playbackIds[i];
    }
    toolbar->SetToolbarParam(record);
    // Not written, the icons stay marked as changed.
    if (!toolbar->TrySave())
        return ReportWriteFailure(result);
    RememberLoaded();
    result.status = 1;
    return true;
}

void CSysOptToolbarSettings::OnModifyToolIcon(QListWidgetItem *pItem)
{
    if (pItem == nullptr)
        return;
    // The click inverts the flag kept in the item, and the new picture follows from it. Nothing
    // reaches the settings before SaveConfig reads the strips.
    const bool shown = !pItem->data(Widgetry::CToolIconView::kShownRole).toBool();
    const int id = pItem->data(Widgetry::CToolIconView::kIdRole).toInt();
    // One slot serves both strips, so the id tells them apart: 7 is the last of live view and 8
    // the first of playback.
    Widgetry::CToolIconView *view =
        id > kPreviewSlots - 1 ? m_pForm->m_pListWidgetPlayback : m_pForm->m_pListWidgetPreview;
    view->EditToolIcon(pItem, QPixmap(ToolIconPath(id, shown)), ToolText(id), id, shown);
}

} // namespace Talvix
