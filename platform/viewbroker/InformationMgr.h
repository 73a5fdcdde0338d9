#pragma once
// The UI data controller's notices to the user. Each notice is written to the
// call recorder; those at the lower right of the screen are also shown there
// for a few seconds (when the process has a widget application).
#include <vector>

#include <QString>

class QWidget;

namespace ViewBroker {

class CInformationMgr
{
public:
    struct Notice
    {
        QString strErrorInfo; // the controller's error text
        QString strName;      // the item the failure concerns
        QString strMessage;   // what failed
    };

    // A failure, with the controller's error text for it.
    static void ShowLastErrorInfo(const QString &strErrorInfo, const QString &strName,
                                  const QString &strMessage, QWidget *pParent);

    // A notice at the lower right of the screen; the three flags are taken
    // as given.
    static void ShowInformationAtScreenRightBottom(const QString &strText, QWidget *pParent,
                                                   bool bFlag1, bool bFlag2, bool bFlag3);
    // The same notice, also kept as an event in the event list.
    static void ShowInfoAtRightBottomANDAddEvent(const QString &strText, QWidget *pParent);

    // Test aids: the failure notices shown so far, oldest first; the event
    // list; and forgetting both.
    static std::vector<Notice> GetShownNotices();
    static std::vector<QString> GetEvents();
    static void ClearShownNotices();
};

} // namespace ViewBroker
