#pragma once
// The password dialog: the operator changes the client password while the
// client runs (mode 2, "Modify Password"). The main window keeps one and
// runs it modally; each opening empties the fields. GUI thread only.
#include "ClientPasswordStore.h"
#include "ui_LogWidget.h"
#include "widgetry/BaseDialogWithBottom.h"

class QLabel;

namespace Talvix {

class CLogWidget : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    enum ELogMode {
        kModifyPassword = 2,
    };

    explicit CLogWidget(QWidget *pParent = nullptr);
    ~CLogWidget() override;

    // Mode 2 sets the dialog up for a password change and empties the three
    // password fields; other modes change nothing.
    void SetLogMode(int nMode);
    int GetLogMode() const { return m_nMode; }

public slots:
    void OnLoginBtnClicked();
    void OnCloseBtnClicked();
    void OnPasswordTextChanged(const QString &strText);

private:
    Ui::LogWidget ui;
    CClientPasswordStore m_store;
    QLabel *m_pTitleLabel = nullptr;
    QWidget *m_pTitleWidget = nullptr;
    int m_nMode = 0;
};

} // namespace Talvix
