/*
 * Keeps the current page and the page count, and shows them in a label and in which buttons are
 * enabled. A button or an accepted typed page changes the current page and emits SignalPageChanged
 * without an argument, which the constructor ties to OnCurrentPageChanged; that slot refreshes the
 * bar and emits the overload with the page for listeners. SetPageInfo calls the slot directly, so
 * listeners also hear of the reset to page 1.
 */
#include "PageController.h"

#include "widgetry/IntValidator.h"

namespace Talvix {

CPageController::CPageController(QWidget *pParent) : QWidget(pParent)
{
    ui.setupUi(this);
    connect(ui.pHomePageBtn, SIGNAL(clicked()), this, SLOT(OnHomePageClicked()));
    connect(ui.pPreviousBtn, SIGNAL(clicked()), this, SLOT(OnPreviousBtnClicked()));
    connect(ui.pNextBtn, SIGNAL(clicked()), this, SLOT(OnNextBtnClicked()));
    connect(ui.pLastPageBtn, SIGNAL(clicked()), this, SLOT(OnLastPageBtnClicked()));
    connect(ui.pJumpBtn, SIGNAL(clicked()), this, SLOT(OnJump()));
    connect(ui.pPageEdit, SIGNAL(returnPressed()), this, SLOT(OnJump()));
    // The string picks the overload without arguments. The one with the page, emitted inside this
    // slot, is not connected here, so the two do not loop.
    connect(this, SIGNAL(SignalPageChanged()), this, SLOT(OnCurrentPageChanged()));
}

void CPageController::SetPageInfo(int nPageCount, int nItemCount)
{
    m_nCurrentPage = 1;
    m_nPageCount = qMax(nPageCount, 1);
    ui.pSumLabel->setText(QString::number(nItemCount));
    ui.pPageEdit->clear();
    // The edit keeps one rule: the one of the last call.
    delete m_pValidator;
    m_pValidator = new Widgetry::CIntValidator(1, nPageCount, ui.pPageEdit);
    ui.pPageEdit->setValidator(m_pValidator);
    OnCurrentPageChanged();
}

void CPageController::OnHomePageClicked()
{
    m_nCurrentPage = 1;
    emit SignalPageChanged();
}

void CPageController::OnPreviousBtnClicked()
{
    // Relies on OnCurrentPageChanged having disabled the button on page 1.
    m_nCurrentPage -= 1;
    emit SignalPageChanged();
}

void CPageController::OnNextBtnClicked()
{
    m_nCurrentPage += 1;
    emit SignalPageChanged();
}

void CPageController::OnLastPageBtnClicked()
{
    m_nCurrentPage = m_nPageCount;
    emit SignalPageChanged();
}

void CPageController::OnJump()
{
    QString text = ui.pPageEdit->text().trimmed();
    if (text.isEmpty())
        return;
    // Qt's rule lets a number outside the range stand while it is typed:
    // only one it accepts is a page.
    const QValidator *validator = ui.pPageEdit->validator();
    int pos = 0;
    if (validator == nullptr || validator->validate(text, pos) != QValidator::Acceptable)
        return;
    // Read in the validator's own locale, so the number is the one it accepted.
    const int page = validator->locale().toInt(text);
    if (page == m_nCurrentPage)
        return;
    m_nCurrentPage = page;
    emit SignalPageChanged();
}

void CPageController::OnCurrentPageChanged()
{
    const bool notFirst = m_nCurrentPage != 1;
    const bool notLast = m_nCurrentPage != m_nPageCount;
    ui.pHomePageBtn->setEnabled(notFirst);
    ui.pPreviousBtn->setEnabled(notFirst);
    ui.pNextBtn->setEnabled(notLast);
    ui.pLastPageBtn->setEnabled(notLast);
    ui.pPageLabel->setText(QStringLiteral("%1/%2").arg(m_nCurrentPage).arg(m_nPageCount));
    emit SignalPageChanged(static_cast<uint>(m_nCurrentPage));
}

} // namespace Talvix
