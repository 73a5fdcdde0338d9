#pragma once
// The user information popup of the clock's user mode: user name, user type
// and login time. A tool-tip window of its clock.
#include <cstdint>
#include <string>

#include <QFrame>

#include "ui_UserInfoFrame.h"

namespace Talvix {

class CUserInfoFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CUserInfoFrame(QWidget *pParent = nullptr);

    // The name (UTF-8), the type "root", and the login time (seconds since
    // the epoch) in local time as "h:mm yyyy-mm-dd".
    void SetUserInfo(const std::string &strUserName, int64_t nLoginTime);

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::CUserInfoFrame ui;
};

} // namespace Talvix
