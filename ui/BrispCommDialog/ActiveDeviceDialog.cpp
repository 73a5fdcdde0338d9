/*
 * Grades a password while it is typed and, once it passes, puts it with the cloud choice into the
 * caller's item. Changes to the first field drive the strength bars and word; the confirmation is
 * read only in CheckPassword, which grades the password afresh instead of relying on the meter.
 * The widgets are reached through m_pUi, so this still works after CreateContentWidget has moved
 * them.
 */
#include "ActiveDeviceDialog.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>

#include "BrispUiCommon.h"
#include "ui_ActiveDeviceDialog.h"
#include "zezoz/EncryptLevel.h"

namespace BrispCommDialog {

namespace {

// Every device is activated with this user; the strength is judged for it.
const char kUserName[] = "admin";
const int kMaxPasswordLength = 16;
const char kGreyBar[] = ":/Talvix/Icon/Images/Public/Icon/grey.png";

// Keeps a wrapped label as high as its lines at the width its layout gives
// it: inside a page of fixed size a layout would squeeze it to its one-line
// minimum and cut the lines after.
class CHeightOfLines : public QObject
{
public:
    // The label is made the parent, so the filter is deleted along with it.
    explicit CHeightOfLines(QLabel *pLabel) : QObject(pLabel) { pLabel->installEventFilter(this); }

    bool eventFilter(QObject *pObject, QEvent *pEvent) override
    {
        if (pEvent->type() == QEvent::Resize) {
            auto *label = static_cast<QLabel *>(pObject);
            const int needed = label->heightForWidth(label->width());
            // heightForWidth gives -1 for a label without word wrap. A new minimum can cause
            // another resize, and the comparison stops the repetition once the height fits.
            if (needed > 0 && label->minimumHeight() != needed)
                label->setMinimumHeight(needed);
        }
        return false;
    }
};

} // namespace

CActiveDeviceDialog::CActiveDeviceDialog(QWidget *pParent, tagBrispActivateItem *pItem)
    : Widgetry::CBaseDialogWithBottom(pParent), m_pUi(new Ui::CActiveDeviceDialog), m_pItem(pItem)
{
    m_pUi->setupUi(GetSetUpUiWidget());
    m_pUi->m_pPasswordLEdit->setMaxLength(kMaxPasswordLength);
    m_pUi->m_pPasswordVerLEdit->setMaxLength(kMaxPasswordLength);
    connect(m_pUi->m_pPasswordLEdit, SIGNAL(textChanged(const QString &)), this, SLOT(OnTextChanged(const QString &)));
    m_pUi->m_pLabelLevel->clear();
    new CHeightOfLines(m_pUi->m_pLabelLevelTip);
}

CActiveDeviceDialog::~CActiveDeviceDialog()
{
    // Frees only the struct of pointers; the widgets belong to their Qt parents.
    delete m_pUi;
}

QWidget *CActiveDeviceDialog::CreateContentWidget()
{
    // The fields become children of this widget and are deleted with it, so CheckPassword may be
    // called only while it lives.
    auto *content = new QWidget;
    // setLayout takes the layout over from the set-up widget, fields and all.
    content->setLayout(m_pUi->gridLayout);
    return content;
}

bool CActiveDeviceDialog::CheckPassword()
{
    const QString password = m_pUi->m_pPasswordLEdit->text();
    if (Zezoz::EncryptLevel::GetEnCryptLevel(kUserName, password.toStdString()) == 0) {
        ShowFieldTip(m_pUi->m_pPasswordLEdit,
                tr("Valid password range [8-16]. You can use a combination of numbers, lowercase, uppercase and "
                   "special character for your password with at least two kinds of them contained."));
        return false;
    }
    if (m_pUi->m_pPasswordVerLEdit->text() != password) {
        ShowFieldTip(m_pUi->m_pPasswordVerLEdit, tr("The password you typed do not match."));
        return false;
    }
    // Reached only after both checks pass, so a refusal leaves the item unchanged. With a null
    // item the password is checked but stored nowhere.
    if (m_pItem) {
        m_pItem->strPassword = password;
        m_pItem->bEnableCloud = m_pUi->m_pCheckBoxEnableZoduLink->isChecked();
    }
    return true;
}

void CActiveDeviceDialog::OnTextChanged(const QString &strText)
{
    UpdateStrengthMeter(Zezoz::EncryptLevel::GetEnCryptLevel(kUserName, strText.toStdString()));
}

void CActiveDeviceDialog::UpdateStrengthMeter(int iLevel)
{
    QLabel *bars[] = {m_pUi->m_pLabelLevel1, m_pUi->m_pLabelLevel2, m_pUi->m_pLabelLevel3};
    for (QLabel *bar : bars)
        bar->setPixmap(QPixmap(QString::fromLatin1(kGreyBar)));
    m_pUi->m_pLabelLevel->clear();
    const char *picture = nullptr;
    QString word;
    switch (iLevel) {
    case 1:
        picture = ":/Talvix/Icon/Images/Public/Icon/red.png";
        word = tr("Weak");
        break;
    case 2:
        picture = ":/Talvix/Icon/Images/Public/Icon/yellow.png";
        word = tr("Medium");
        break;
    case 3:
        picture = ":/Talvix/Icon/Images/Public/Icon/green.png";
        word = tr("Strong");
        break;
    default:
        return;
    }
    // Level 2 turns bars 0 and 1 yellow and leaves bar 2 grey. Levels outside 1 to 3 have already
    // returned, which keeps i inside the array.
    for (int i = 0; i < iLevel; ++i)
        bars[i]->setPixmap(QPixmap(QString::fromLatin1(picture)));
    m_pUi->m_pLabelLevel->setText(word);
}

} // namespace BrispCommDialog
