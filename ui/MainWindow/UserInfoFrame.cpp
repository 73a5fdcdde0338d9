/*
 * Fills a small tool-tip frame with a user's name, a fixed type and the login time.
 */
#include "UserInfoFrame.h"

#include <ctime>

namespace Talvix {

CUserInfoFrame::CUserInfoFrame(QWidget *pParent) : QFrame(pParent, Qt::ToolTip)
{
    ui.setupUi(this);
    setObjectName(QStringLiteral("UserInfoFrame"));
}

void CUserInfoFrame::SetUserInfo(const std::string &strUserName, int64_t nLoginTime)
{
    ui.m_pLblName->setText(QString::fromStdString(strUserName));
    ui.m_pLblType->setText(QStringLiteral("root"));
    const time_t when = static_cast<time_t>(nLoginTime);
    struct tm local {};
    // When the time cannot be converted, the label keeps its former text, though name and type are
    // already new.
    if (localtime_r(&when, &local) == nullptr)
        return;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 read as 2024 and 05.
    ui.m_pLblLoginTime->setText(QString::asprintf("%d:%02d %04d-%02d-%02d", local.tm_hour, local.tm_min,
                                                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

void CUserInfoFrame::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
}

} // namespace Talvix
