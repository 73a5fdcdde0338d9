#pragma once
// The toolkit's dialog: frameless, with a title bar of its own (a title, a
// place for the caller's title widgets, a close button) above the set-up
// widget, in which the caller builds its form. Dragging the title bar moves
// the dialog; the close button rejects it. Tab goes through the dialog as it
// is read, as it shows at each Tab; it does not open on the close button,
// which Return in a field never presses. With double clicks on the title
// enabled, a double click maximises the dialog over its screen's available
// area or brings it back to the geometry it had before. Its maximised state
// is the toolkit's window-size state: maximised, it takes its screen's new
// area whole when that screen changes. Escape does what the dialog's Cancel
// does (EscapeButton), whatever that button was bound to.
#include <QDialog>
#include <QPoint>

#include "widgetry/WidgetSizeFactory.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Widgetry {

class CPushButton;

class CBaseDialog : public QDialog, public CWidgetSizeFactory
{
    Q_OBJECT

public:
    explicit CBaseDialog(QWidget *pParent = nullptr);

    void SetTitle(const QString &strTitle);
    QString GetTitle() const;
    void SetCloseBtnVisible(bool bVisible);
    // Puts the widget in the title bar, after the title; the bar owns it.
    void AddTitleWidget(QWidget *pWidget);
    // Where the caller's form goes (setupUi on it).
    QWidget *GetSetUpUiWidget() const { return m_pSetUpUiWidget; }
    CPushButton *GetCloseBtn() const { return m_pCloseBtn; }

    void SetTitleDoubleClickEnable(bool bEnable) { m_bTitleDoubleClick = bEnable; }
    // Over the available area of the dialog's screen; the geometry before is
    // kept for Restore.
    void Maximize() { ShowMaximized(); }
    void Restore() { RestoreNormal(); }
    bool IsDialogMaximized() const { return IsMaximized(); }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    bool focusNextPrevChild(bool bNext) override;
    // The button that Escape clicks: the close button while it shows and
    // can be clicked; null for none (Escape then rejects).
    virtual QAbstractButton *EscapeButton() const;
    // A dialog that nothing placed opens centred over the window it belongs
    // to, at the size its layout gave it, kept on that screen.
    void showEvent(QShowEvent *pEvent) override;
    // The dialog's column: title bar, set-up widget, and what a derived
    // dialog adds below.
    QVBoxLayout *GetMainLayout() const { return m_pMainLayout; }

private:
    QVBoxLayout *m_pMainLayout;
    QWidget *m_pTitleBar;
    QLabel *m_pTitleLabel;
    QHBoxLayout *m_pTitleWidgetLayout;
    CPushButton *m_pCloseBtn;
    QWidget *m_pSetUpUiWidget;
    QPoint m_dragOffset;
    bool m_bTitleDoubleClick = false;
};

} // namespace Widgetry
