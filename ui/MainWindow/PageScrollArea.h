#pragma once
// The scroll area the main window's pages share on a screen smaller than
// they are made for.
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

class QStackedWidget;

namespace Talvix {

// What the area shows is a page of its stack, or a step of a page: the
// current page of any stack (QStackedWidget) it holds, at any depth, also
// of one made or added later (the device wizard's steps are stacks inside
// its page). Whenever a stack that shows changes its page, the area shows
// from its top-left, wherever the step before was scrolled to. And every
// stack is as large as its current page needs, not as its largest page: so
// only a page or step larger than the area scrolls.
class CPageScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit CPageScrollArea(QWidget *pParent = nullptr);
    ~CPageScrollArea() override;

    // pPages in the area (as setWidget, resizable), its stacks followed.
    void SetPages(QWidget *pPages);

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    // Every stack under the pages followed, and each sized by its current
    // page.
    void FollowStacks();
    // Once, on the next turn of the event loop: a page added is in its
    // stack only after the event that tells it.
    void FollowStacksSoon();
    void OnPageChanged(QStackedWidget *pStack);
    void ShowFromTopLeft();
    // The pages of pStack that do not show take no room; the current one
    // asks for its own.
    void SizeByCurrentPage(QStackedWidget *pStack);

    QSet<QStackedWidget *> m_followed;
    // The pages that keep their own size policy aside while they do not
    // show, by the object they are: a page being deleted is no longer a
    // widget when its stack hears it leave, and its pointer here is empty.
    QHash<QObject *, QPointer<QWidget>> m_keptAside;
    bool m_bFollowQueued = false;
};

} // namespace Talvix
