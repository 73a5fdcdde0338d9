#include "PageScrollArea.h"

#include <QChildEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVariant>

namespace Talvix {

namespace {

// The size policy of a page that does not show, kept on it until it shows.
const char kOwnSizePolicy[] = "talvixOwnSizePolicy";

// Answers whether the page had one kept.
bool GiveBackOwnSizePolicy(QWidget *pPage)
{
    const QVariant own = pPage->property(kOwnSizePolicy);
    if (!own.isValid())
        return false;
    pPage->setProperty(kOwnSizePolicy, QVariant());
    pPage->setSizePolicy(own.value<QSizePolicy>());
    return true;
}

} // namespace

CPageScrollArea::CPageScrollArea(QWidget *pParent) : QScrollArea(pParent)
{
    setWidgetResizable(true);
    // It only frames the pages: Tab goes to their controls (and scrolls to
    // each), the wheel and the bars scroll it.
    setFocusPolicy(Qt::NoFocus);
}

CPageScrollArea::~CPageScrollArea()
{
    // The stacks are deleted after this part of the area: what they tell
    // from now on reaches it no more.
    for (QStackedWidget *stack : qAsConst(m_followed)) {
        disconnect(stack, nullptr, this, nullptr);
        stack->removeEventFilter(this);
    }
}

void CPageScrollArea::SetPages(QWidget *pPages)
{
    setWidget(pPages);
    FollowStacks();
}

void CPageScrollArea::FollowStacks()
{
    m_bFollowQueued = false;
    QWidget *pages = widget();
    if (pages == nullptr)
        return;
    QList<QStackedWidget *> stacks = pages->findChildren<QStackedWidget *>();
    if (auto *own = qobject_cast<QStackedWidget *>(pages))
        stacks.prepend(own);
    for (QStackedWidget *stack : stacks) {
        // A dialog's stack is its own window's business.
        if (stack->window() != window())
            continue;
        if (!m_followed.contains(stack)) {
            m_followed.insert(stack);
            connect(stack, &QObject::destroyed, this, [this, stack] { m_followed.remove(stack); });
            connect(stack, &QStackedWidget::currentChanged, this, [this, stack] { OnPageChanged(stack); });
            // Pages added and taken away.
            stack->installEventFilter(this);
        }
        SizeByCurrentPage(stack);
    }
}

// A stack asks each of its pages for its size, shown or not, and leaves out
// only a page whose size policy is Ignored: the pages that do not show take
// that one, the current page its own.
void CPageScrollArea::SizeByCurrentPage(QStackedWidget *pStack)
{
    bool changed = false;
    for (int i = 0; i < pStack->count(); ++i) {
        QWidget *page = pStack->widget(i);
        if (page == pStack->currentWidget()) {
            m_keptAside.remove(page);
            changed |= GiveBackOwnSizePolicy(page);
        } else if (!page->property(kOwnSizePolicy).isValid()) {
            page->setProperty(kOwnSizePolicy, QVariant::fromValue(page->sizePolicy()));
            page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            m_keptAside.insert(page, page);
            changed = true;
        }
    }
    // A hidden page's new policy tells its stack nothing: the stack tells
    // what holds it.
    if (changed)
        pStack->updateGeometry();
}

void CPageScrollArea::FollowStacksSoon()
{
    if (m_bFollowQueued)
        return;
    m_bFollowQueued = true;
    QMetaObject::invokeMethod(this, [this] { FollowStacks(); }, Qt::QueuedConnection);
}

bool CPageScrollArea::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (m_followed.contains(qobject_cast<QStackedWidget *>(pWatched))) {
        if (pEvent->type() == QEvent::ChildAdded) {
            FollowStacksSoon();
        } else if (pEvent->type() == QEvent::ChildRemoved) {
            // A page taken out of the stack keeps the size it asks for; one
            // being deleted needs nothing back.
            const QPointer<QWidget> page = m_keptAside.take(static_cast<QChildEvent *>(pEvent)->child());
            if (!page.isNull())
                GiveBackOwnSizePolicy(page);
        }
    }
    return QScrollArea::eventFilter(pWatched, pEvent);
}

void CPageScrollArea::OnPageChanged(QStackedWidget *pStack)
{
    SizeByCurrentPage(pStack);
    // The page shown now may hold stacks not followed yet.
    FollowStacksSoon();
    // A stack inside a page or step that does not show changes nothing the
    // operator sees.
    if (pStack == widget() || pStack->isVisibleTo(widget()))
        ShowFromTopLeft();
}

void CPageScrollArea::ShowFromTopLeft()
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

} // namespace Talvix
