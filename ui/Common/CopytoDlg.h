#pragma once
// "Copy Settings to": the operator ticks, in a tree of devices and their
// cameras, the cameras that are to take the settings of one camera. Three
// check boxes can offer groups of settings to copy; the camera parameter
// dialog hides them. GUI thread only.
#include <QList>
#include <QString>
#include <QStringList>

#include "ui_CopytoDlg.h"
#include "widgetry/BaseDialogWithBottom.h"

class QAbstractItemModel;

class CCopytoDlg : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    CCopytoDlg(const QString &strCameraName, QWidget *pParent = nullptr);
    ~CCopytoDlg() override;

    // The tree's model; null is ignored.
    void SetModel(QAbstractItemModel *pModel);
    // Hides the three check boxes and their title.
    void HideCopyItems();
    // The texts of the check boxes, first to third; boxes without a text are
    // hidden, and with no text at all their title too.
    void SetCopyItems(const QStringList &items);
    // Whether the first, second and third box is ticked.
    QList<bool> GetCheckedItems() const;

public slots:
    // Accepts, unless boxes are shown and none of them is ticked.
    void OnClickedConfirmBtn();

private:
    QList<Widgetry::CCheckBox *> Items() const;

    Ui::CopytoDlg ui;
};
