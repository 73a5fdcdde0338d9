#pragma once
// A one-line name input dialog. Confirming (the button, Return, Enter or
// Select) with an empty name points at the field and keeps the dialog open;
// the name it was given rejects it, any other name accepts it. Nothing in
// the program opens it yet. GUI thread only.
#include "ui_InputInfoDlg.h"
#include "widgetry/BaseDialogWithBottom.h"

class QValidator;

namespace Talvix {

class CInputInfoDlg : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    explicit CInputInfoDlg(QWidget *pParent = nullptr);

    void SetLabelText(const QString &strText);
    // The edit's text, trimmed.
    QString GetInputText() const;
    // Fills the edit and remembers the text as the one given.
    void SetInputText(const QString &strText);
    // The edit's input rule; a null one is ignored.
    void SetValidator(const QValidator *pValidator);

public slots:
    void OnOKBtnClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::CInputInfoClass ui;
    QString m_strOldText;
};

} // namespace Talvix
