/*
 * Builds the rule bubble and repaints its two rows on demand. The constructor sets texts,
 * background and a fixed size. After that, SetKindsMet and SetRangeMet change just a row's icon
 * and style through ShowRow. No password is judged here; the caller passes in the result for each
 * rule.
 */
#include "LoginTip.h"

#include <algorithm>

#include <QLayout>

#include "ClientPropertyMgr.h"

namespace Talvix {

namespace {
const char kNotMetIcon[] = ":/Talvix/Login/Images/System/Login/Point.png";
const char kMetIcon[] = ":/Talvix/Login/Images/System/Login/CheckOkIcon.png";
const char kNotMetStyle[] =
    "QLabel{color: rgb(255, 255, 255);  font: 12px; border-image:transparent;border:none;}";
// Grey once met, so the rules still open stand out in white.
const char kMetStyle[] =
    "QLabel{color: rgb(153, 153, 153);  font: 12px; border-image:transparent;border:none;}";
const char kChineseFrameStyle[] =
    "QFrame#m_LoginTip{ border-image: url(:/Talvix/Login/Images/System/Login/BgImage.png); "
    "border:15px;}";
const char kFrameStyle[] =
    "QFrame#m_LoginTip{ border-image: url(:/Talvix/Login/Images/System/Login/BgImage2.png); "
    "border:15px;}";
} // namespace

CLoginTip::CLoginTip(QWidget *pParent) : QFrame(pParent)
{
    ui.setupUi(this);
    ui.m_Label1->setText(tr("You can use a combination of numbers, lowercase, uppercase and special "
                            "character for your password with at least two kinds of them contained."));
    ui.m_Label2->setText(tr("Valid password range [8-16]."));
    // The Chinese texts are shorter.
    const bool chinese = CClientPropertyMgr::Instance()->GetLanguageType() == 1;
    ui.m_LoginTip->setStyleSheet(QLatin1String(chinese ? kChineseFrameStyle : kFrameStyle));
    // Both rows need their style sheets before the height is measured below, since the 12px font
    // comes from them.
    SetKindsMet(false);
    SetRangeMet(false);
    // As high as the rules' lines need at the tip's width, in the font
    // their sheets give them (a longer translation wraps to more lines).
    const QSize size = chinese ? QSize(210, 85) : QSize(345, 98);
    ensurePolished();
    // The listed height is a minimum: at width 345, text needing 120 gives 120, text needing 80
    // stays at 98.
    setFixedSize(size.width(), std::max(size.height(), layout()->totalHeightForWidth(size.width())));
}

void CLoginTip::SetKindsMet(bool bMet)
{
    ShowRow(ui.m_Icon1, ui.m_Label1, bMet);
}

void CLoginTip::SetRangeMet(bool bMet)
{
    ShowRow(ui.m_Icon2, ui.m_Label2, bMet);
}

void CLoginTip::ShowRow(QLabel *pIcon, QLabel *pText, bool bMet)
{
    pIcon->setPixmap(QPixmap(QLatin1String(bMet ? kMetIcon : kNotMetIcon)));
    pText->setStyleSheet(QLatin1String(bMet ? kMetStyle : kNotMetStyle));
}

} // namespace Talvix
