/*
 * Checks a typed password against a store that is opened with the dialog and closed in its
 * destructor. A click on the unlock button and the confirm keys both end in OnUnLock(), which
 * accepts the dialog on a match and otherwise returns the focus to the field with a tool tip.
 * HandleLockWindowKey() also serves the lock notice, so both windows treat the keys alike.
 */
#include "LockWnd.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "widgetry/RegExpValidator.h"
#include "widgetry/ToolTip.h"

namespace Talvix {

namespace {
// The tool tips of the check sit this far below the field's position, under
// the dialog's title bar and the field.
const int kTipBelow = 42;
} // namespace

CLockWnd::CLockWnd(QWidget *pParent) : Widgetry::CBaseDialog(pParent)
{
    SetTitle(tr("UnLock"));
    ui.setupUi(GetSetUpUiWidget());
    // Closing this window must not count as closing the last one, which could quit the
    // application.
    setAttribute(Qt::WA_QuitOnClose, false);
    SetCloseBtnVisible(true);
    setFixedSize(300, 160);
    ui.pPassword->setValidator(new Widgetry::CRegExpValidator(Widgetry::CRegExpValidator::kPassword, this));
    connect(ui.pUnLockBtn, SIGNAL(clicked()), this, SLOT(OnUnLock()));
    ui.pPassword->setPlaceholderText(QString());
    // A database that does not open shows at the check: nothing unlocks.
    m_store.Open();
}

CLockWnd::~CLockWnd()
{
    m_store.Close();
}

void CLockWnd::ClearPassword()
{
    ui.pPassword->clear();
}

bool CLockWnd::CheckPasswordEmpty()
{
    if (!ui.pPassword->text().isEmpty())
        return false;
    ShowTip(tr("Password cannot be empty."), 0);
    return true;
}

void CLockWnd::OnUnLock()
{
    const QString text = ui.pPassword->text();
    if (text.isEmpty()) {
        ui.pPassword->setFocus();
        ShowTip(tr("The password cannot be empty."), kTipBelow);
        return;
    }
    if (m_store.VerifyPassword(text)) {
        accept();
        return;
    }
    ui.pPassword->clear();
    ui.pPassword->setFocus();
    ShowTip(tr("Incorrect old password."), kTipBelow);
}

void CLockWnd::ShowTip(const QString &strText, int nBelow)
{
    const QPoint at = mapToGlobal(ui.pPassword->pos());
    Widgetry::CToolTip::ShowText(QPoint(at.x(), at.y() + nBelow), strText);
}

void CLockWnd::keyPressEvent(QKeyEvent *event)
{
    if (!HandleLockWindowKey(event, [this] { OnUnLock(); }))
        Widgetry::CBaseDialog::keyPressEvent(event);
}

void CLockWnd::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

// True means the key is used up, Escape included, so callers skip the base class handler that
// would reject the dialog. confirm runs before the return and may already have accepted it.
bool HandleLockWindowKey(const QKeyEvent *event, const std::function<void()> &confirm)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        confirm();
        return true;
    default:
        return false;
    }
}

} // namespace Talvix
