#pragma once
// A pager bar: the item count, "page/pages", first, previous, next and last
// page buttons and a page typed into an edit. Nothing in the program shows
// it yet. GUI thread only.
#include <QPointer>
#include <QWidget>

#include "ui_PageController.h"

namespace Widgetry {
class CIntValidator;
}

namespace Talvix {

class CPageController : public QWidget
{
    Q_OBJECT

public:
    explicit CPageController(QWidget *pParent = nullptr);

    // Page 1 of max(nPageCount, 1), showing nItemCount items; the edit takes
    // pages from 1 to nPageCount.
    void SetPageInfo(int nPageCount, int nItemCount);
    int GetCurrentPage() const { return m_nCurrentPage; }
    int GetPageCount() const { return m_nPageCount; }

signals:
    // Asks for the page state to be shown again.
    void SignalPageChanged();
    // The new current page.
    void SignalPageChanged(uint iPage);

public slots:
    void OnHomePageClicked();
    void OnPreviousBtnClicked();
    void OnNextBtnClicked();
    void OnLastPageBtnClicked();
    // The typed page, when the edit's rule takes it and it is not the current one.
    void OnJump();
    void OnCurrentPageChanged();

private:
    Ui::CPageController ui;
    int m_nCurrentPage = 0;
    int m_nPageCount = 0;
    QPointer<Widgetry::CIntValidator> m_pValidator;
};

} // namespace Talvix
