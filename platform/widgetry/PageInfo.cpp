/*
 * Keeps a page count and a current page, and derives the label text and the enabled buttons from
 * them in Update, which must run after either changes. The buttons go through Choose, which drops
 * pages that are out of range or already current, and then through ShowSelectedPage, which emits
 * the signal. Page 0 stands for no page chosen yet.
 */
#include "widgetry/PageInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace Widgetry {

CPageInfo::CPageInfo(QWidget *pParent) : QFrame(pParent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addStretch(1);
    auto makeButton = [this, layout](const char *name, const QString &text) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        layout->addWidget(button);
        return button;
    };
    m_pFirstBtn = makeButton("PageInfoFirstBtn", QStringLiteral("|<"));
    m_pPrevBtn = makeButton("PageInfoPrevBtn", QStringLiteral("<"));
    m_pPageLabel = new QLabel(this);
    m_pPageLabel->setObjectName(QStringLiteral("PageInfoLabel"));
    layout->addWidget(m_pPageLabel);
    m_pNextBtn = makeButton("PageInfoNextBtn", QStringLiteral(">"));
    m_pLastBtn = makeButton("PageInfoLastBtn", QStringLiteral(">|"));
    connect(m_pFirstBtn, &QToolButton::clicked, this, [this] { Choose(1); });
    // At page 0 the unsigned subtraction wraps to the largest value, which Choose refuses because
    // it exceeds the page count.
    connect(m_pPrevBtn, &QToolButton::clicked, this, [this] { Choose(m_nCurrentPage - 1); });
    connect(m_pNextBtn, &QToolButton::clicked, this, [this] { Choose(m_nCurrentPage + 1); });
    connect(m_pLastBtn, &QToolButton::clicked, this, [this] { Choose(m_nPageCount); });
    hide();
}

void CPageInfo::SetPageInfo(unsigned int nPageCount)
{
    m_nPageCount = nPageCount;
    // Shrinking from 10 pages to 4 while on page 7 moves to page 4. This emits no signal and does
    // not show a hidden bar.
    if (m_nCurrentPage > m_nPageCount)
        m_nCurrentPage = m_nPageCount;
    Update();
}

void CPageInfo::ShowSelectedPage(unsigned int nPage)
{
    // Without pages there is nothing to show, and qBound below needs an upper bound of at least 1.
    // With 4 pages, 0 becomes 1 and 9 becomes 4.
    if (m_nPageCount == 0)
        return;
    m_nCurrentPage = qBound(1u, nPage, m_nPageCount);
    Update();
    show();
    emit SignalShowPage(m_nCurrentPage);
}

void CPageInfo::HideAllPage()
{
    m_nPageCount = 0;
    m_nCurrentPage = 0;
    Update();
    hide();
}

QString CPageInfo::GetPageText() const
{
    return m_pPageLabel->text();
}

void CPageInfo::Update()
{
    m_pPageLabel->setText(QStringLiteral("%1 / %2").arg(m_nCurrentPage).arg(m_nPageCount));
    m_pFirstBtn->setEnabled(m_nCurrentPage > 1);
    m_pPrevBtn->setEnabled(m_nCurrentPage > 1);
    m_pNextBtn->setEnabled(m_nCurrentPage < m_nPageCount);
    m_pLastBtn->setEnabled(m_nCurrentPage < m_nPageCount);
}

void CPageInfo::Choose(unsigned int nPage)
{
    if (nPage >= 1 && nPage <= m_nPageCount && nPage != m_nCurrentPage)
        ShowSelectedPage(nPage);
}

} // namespace Widgetry
