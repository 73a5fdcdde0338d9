#pragma once
// The toolkit's notices: a short text at the lower right of the screen for
// a few seconds, without taking the focus. Notices open at the same time
// stand one above the other (then in a column to the left), never over
// each other.
#include <QRect>
#include <QString>

class QWidget;

namespace Widgetry {

class CInformationDlg
{
public:
    // Written to the call recorder with the text, the object name of the
    // parent (null for none) and the three flags, which are taken as given.
    static void ShowInformationAtScreenRightBottom(const QString &strText, QWidget *pParent,
                                                   bool bFlag1, bool bFlag2, bool bFlag3);

    // A failure the operator is told of: the notice above (recorded as that
    // call, its flags false), and a Warn line in the log with the text told,
    // which says why. Every failure told in a notice goes through here or
    // through the UI data controller's failure notices, which log the same
    // line.
    static void ShowFailureAtScreenRightBottom(const QString &strText, QWidget *pParent);
    // That Warn line alone (any thread).
    static void LogToldFailure(const QString &strText);

    // The notice alone, not recorded: for components that record their own
    // call. Shows nothing (null) outside a widget application's GUI thread;
    // the notice deletes itself when it closes. One taller than the
    // screen's area shows its first lines and how many more there are (the
    // whole text goes to the log, once: not at all when bLogged says that
    // the caller has logged it), at the area's top.
    static QWidget *PopUpAtScreenRightBottom(const QString &strText, QWidget *pParent, bool bLogged = false);
};

} // namespace Widgetry
