/*
 * Builds the dialog around a tree and three fixed check boxes and decides when confirming accepts
 * it. Items() fixes the order of the boxes, and hiding, labelling, reading and the confirm test go
 * through it, so an index means the same box in each. The confirm button leads to
 * OnClickedConfirmBtn, which accepts or shows a notice and leaves the dialog open.
 */
#include "CopytoDlg.h"

#include <algorithm>

#include "viewbroker/InformationMgr.h"
#include "widgetry/PushButton.h"

CCopytoDlg::CCopytoDlg(const QString &strCameraName, QWidget *pParent)
    : CBaseDialogWithBottom(pParent)
{
    ui.setupUi(GetSetUpUiWidget());
    SetTitle(tr("Copy Settings to"));
    SetCloseBtnVisible(true);
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnClickedConfirmBtn()));
    ui.m_pLabelTitle->setText(
        tr("This operation will copy settings of %1 to others.").arg(strCameraName));
    ui.m_pLocationViewWidget->SetView(ui.m_pCopyTree);
    setFixedSize(650, 500);
}

CCopytoDlg::~CCopytoDlg() = default;

QList<Widgetry::CCheckBox *> CCopytoDlg::Items() const
{
    return {ui.m_pCheckBoxItem1, ui.m_pCheckBoxItem2, ui.m_pCheckBoxItem3};
}

void CCopytoDlg::SetModel(QAbstractItemModel *pModel)
{
    if (pModel != nullptr)
        ui.m_pCopyTree->setModel(pModel);
}

void CCopytoDlg::HideCopyItems()
{
    ui.m_pLabelCopyItemTitle->hide();
    for (Widgetry::CCheckBox *item : Items())
        item->hide();
}

void CCopytoDlg::SetCopyItems(const QStringList &items)
{
    ui.m_pLabelCopyItemTitle->setVisible(!items.isEmpty());
    const QList<Widgetry::CCheckBox *> boxes = Items();
    for (int i = 0; i < boxes.size(); ++i) {
        // With two texts the first two boxes are labelled and shown and the third is hidden,
        // keeping its old text and tick; texts past the third are ignored.
        if (i < items.size())
            boxes[i]->setText(items[i]);
        boxes[i]->setVisible(i < items.size());
    }
}

QList<bool> CCopytoDlg::GetCheckedItems() const
{
    // Hidden boxes are reported too, so the list has three entries whatever is shown.
    QList<bool> checked;
    for (Widgetry::CCheckBox *item : Items())
        checked.append(item->isChecked());
    return checked;
}

void CCopytoDlg::OnClickedConfirmBtn()
{
    // Shown or not is the dialog's own choice, whether or not it is on screen.
    const QList<Widgetry::CCheckBox *> boxes = Items();
    const auto shown = [this](Widgetry::CCheckBox *box) { return box->isVisibleTo(this); };
    // With no box shown there is nothing to choose; otherwise a shown box must be ticked, and a
    // tick left on a hidden one does not count.
    if (std::none_of(boxes.begin(), boxes.end(), shown) ||
        std::any_of(boxes.begin(), boxes.end(), [&shown](Widgetry::CCheckBox *box) {
            return shown(box) && box->isChecked();
        })) {
        accept();
        return;
    }
    ViewBroker::CInformationMgr::ShowInformationAtScreenRightBottom(
        tr("Please slect an item to be copyed."), this, false, false, false);
}
