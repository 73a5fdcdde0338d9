#pragma once
// The unlock window: asks for the client password and is accepted (exec()
// answers 1) only for the right one. Empty and wrong passwords get a tool
// tip under the field and leave it open; Escape and close events leave it
// open too, and only its close button cancels it. It checks through a
// client password store of its own, so a database that cannot be read
// unlocks nothing. GUI thread only.
#include <functional>

#include <QListWidget>

#include "ClientPasswordStore.h"
#include "ui_LockWnd.h"
#include "widgetry/BaseDialog.h"

namespace Talvix {

class CLockWnd : public Widgetry::CBaseDialog
{
    Q_OBJECT

public:
    explicit CLockWnd(QWidget *pParent = nullptr);
    ~CLockWnd() override;

    // Empties the password field.
    void ClearPassword();
    // True, with the tool tip at the field, when the field is empty.
    bool CheckPasswordEmpty();

public slots:
    // The password check: accepts the dialog for the client password.
    void OnUnLock();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A window-system close would leave the software locked behind a
    // window that vanished; the close button is the way out.
    void closeEvent(QCloseEvent *event) override;

private:
    // The toolkit's tool tip offset from the field's position.
    void ShowTip(const QString &strText, int nBelow);

    Ui::CLockWnd ui;
    CClientPasswordStore m_store;
};

// The keys of the lock windows: Escape does nothing, Return, Enter and
// Select confirm. False for any other key.
bool HandleLockWindowKey(const QKeyEvent *event, const std::function<void()> &confirm);

// A list widget with a class name of its own for style sheets to select;
// nothing makes one yet.
class CListWidget : public QListWidget
{
    Q_OBJECT

public:
    using QListWidget::QListWidget;
};

} // namespace Talvix
