#pragma once
// The toolkit's page bar: first, previous, "page / pages", next and last.
// The bar is hidden until it has pages to show. Choosing a page with its
// buttons, or ShowSelectedPage, tells the page (SignalShowPage; pages count
// from 1). GUI thread only.
#include <QFrame>

class QLabel;
class QToolButton;

namespace Widgetry {

class CPageInfo : public QFrame
{
    Q_OBJECT

public:
    explicit CPageInfo(QWidget *pParent = nullptr);

    // The number of pages; the current page stays within them.
    void SetPageInfo(unsigned int nPageCount);
    // Shows the bar at that page (within the pages there are) and tells it.
    void ShowSelectedPage(unsigned int nPage);
    // Hides the bar; it forgets its pages.
    void HideAllPage();

    unsigned int GetPageCount() const { return m_nPageCount; }
    unsigned int GetCurrentPage() const { return m_nCurrentPage; }
    QString GetPageText() const;

signals:
    void SignalShowPage(unsigned int nPage);

private:
    void Update();
    void Choose(unsigned int nPage);

    QToolButton *m_pFirstBtn;
    QToolButton *m_pPrevBtn;
    QLabel *m_pPageLabel;
    QToolButton *m_pNextBtn;
    QToolButton *m_pLastBtn;
    unsigned int m_nPageCount = 0;
    unsigned int m_nCurrentPage = 0;
};

} // namespace Widgetry
