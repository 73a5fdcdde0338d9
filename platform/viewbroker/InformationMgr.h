#pragma once
// The UI data controller's notices to the user. The stand-in shows nothing:
// it records each notice so that tests can read what the user would see.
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

    // Test aids: the notices shown so far, oldest first; and forgetting them.
    static std::vector<Notice> GetShownNotices();
    static void ClearShownNotices();
};

} // namespace ViewBroker
