#include "widgetry/KeyRules.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include "widgetry/FocusEdge.h"

namespace Widgetry {

namespace {

bool NoModifier(const QKeyEvent *pKey)
{
    return (pKey->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool IsReturn(const QKeyEvent *pKey)
{
    return (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) && NoModifier(pKey);
}

bool IsSpace(const QKeyEvent *pKey)
{
    return pKey->key() == Qt::Key_Space && NoModifier(pKey);
}

// A frame that stands out 3:1 from whatever colour lies under it: two
// pixels near black outside, one near white inside. It shows the current
// cell of a list and the current section of a header.
class CKeyMark : public QWidget
{
public:
    explicit CKeyMark(QWidget *pParent) : QWidget(pParent)
    {
        setObjectName(QStringLiteral("KeyMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A frame only: the background a style sheet gives every plain
        // widget (a dialog's body) is not painted over the cell.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    // Over rect of the parent, or hidden for an empty one.
    void Place(const QRect &rect)
    {
        if (rect.width() < 6 || rect.height() < 6) {
            hide();
            return;
        }
        if (geometry() != rect)
            setGeometry(rect);
        if (isHidden()) {
            show();
            raise();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect all = rect();
        const QColor dark(0x1e, 0x1e, 0x1e);
        const QColor light(0xf0, 0xf0, 0xf0);
        for (int i = 0; i < 3; ++i) {
            const QRect ring = all.adjusted(i, i, -i, -i);
            const QColor &colour = i < 2 ? dark : light;
            painter.fillRect(ring.x(), ring.y(), ring.width(), 1, colour);
            painter.fillRect(ring.x(), ring.bottom(), ring.width(), 1, colour);
            painter.fillRect(ring.x(), ring.y(), 1, ring.height(), colour);
            painter.fillRect(ring.right(), ring.y(), 1, ring.height(), colour);
        }
    }
};

// The keys of a control that a click makes do something.
class CClickKeys : public QObject
{
public:
    CClickKeys(QWidget *pControl, std::function<void()> click, ClickKeys keys)
        : QObject(pControl), m_click(std::move(click)), m_keys(keys)
    {
        setObjectName(QStringLiteral("ClickKeys"));
        pControl->installEventFilter(this);
    }

    void Set(std::function<void()> click, ClickKeys keys)
    {
        m_click = std::move(click);
        m_keys = keys;
    }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        if (pWatched != parent())
            return false;
        switch (pEvent->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(pEvent);
            if (IsSpace(key)) {
                // Pressed as it goes up, as a button is.
                if (!key->isAutoRepeat())
                    m_bSpaceDown = true;
                return true;
            }
            if (m_keys == ClickKeys::SpaceAndReturn && IsReturn(key)) {
                if (!key->isAutoRepeat())
                    Click();
                return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(pEvent);
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && m_bSpaceDown) {
                m_bSpaceDown = false;
                Click();
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
        case QEvent::Hide:
            m_bSpaceDown = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Click()
    {
        if (!static_cast<QWidget *>(parent())->isEnabled() || !m_click)
            return;
        // The click may take the control, and this, away.
        const std::function<void()> click = m_click;
        click();
    }

    std::function<void()> m_click;
    ClickKeys m_keys;
    bool m_bSpaceDown = false;
};

// The keys object of that kind and name a widget holds; null for none.
template <typename Keys>
Keys *KeysOf(const QWidget *pWidget, const char *pName)
{
    return pWidget != nullptr ? pWidget->findChild<Keys *>(QLatin1String(pName), Qt::FindDirectChildrenOnly)
                              : nullptr;
}

CClickKeys *ClickKeysOf(const QWidget *pControl)
{
    return KeysOf<CClickKeys>(pControl, "ClickKeys");
}

// Whether pObject is still a T. A widget's own destructor sends events
// through its filters (its focus given up, its children's ends) after the
// parts above QWidget are gone: none of T's members may be called then.
template <typename T>
bool StillA(const QObject *pObject)
{
    return pObject->metaObject()->inherits(&T::staticMetaObject);
}

// The keys of a header's sections.
class CSectionKeys : public QObject
{
public:
    CSectionKeys(QHeaderView *pHeader, std::function<bool(int)> clickable, std::function<void(int)> click)
        : QObject(pHeader), m_pHeader(pHeader), m_pHeaderObject(pHeader), m_pViewport(pHeader->viewport()),
          m_clickable(std::move(clickable)), m_click(std::move(click)), m_pMark(new CKeyMark(pHeader->viewport()))
    {
        setObjectName(QStringLiteral("SectionKeys"));
        pHeader->installEventFilter(this);
        pHeader->viewport()->installEventFilter(this);
        Recheck();
    }

    void Set(std::function<bool(int)> clickable, std::function<void(int)> click)
    {
        m_clickable = std::move(clickable);
        m_click = std::move(click);
        Recheck();
    }

    void Recheck()
    {
        const bool any = Next(-1, 1) >= 0;
        // By Tab only: a click on a title leaves the focus where it was.
        if (any && m_pHeader->focusPolicy() == Qt::NoFocus)
            m_pHeader->setFocusPolicy(Qt::TabFocus);
        else if (!any && m_pHeader->focusPolicy() != Qt::NoFocus) {
            if (m_pHeader->hasFocus())
                m_pHeader->clearFocus();
            m_pHeader->setFocusPolicy(Qt::NoFocus);
        }
        PlaceMark();
    }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        if (!StillA<QHeaderView>(m_pHeaderObject))
            return false;
        if (pWatched == m_pViewport) {
            if (pEvent->type() == QEvent::Paint)
                PlaceMark();
            return false;
        }
        if (pWatched != m_pHeaderObject)
            return false;
        switch (pEvent->type()) {
        case QEvent::Show:
            Recheck();
            break;
        case QEvent::FocusIn:
            if (!IsClickable(m_nCurrent))
                m_nCurrent = Next(-1, 1);
            PlaceMark();
            break;
        case QEvent::FocusOut:
            PlaceMark();
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(pEvent);
            const bool across = m_pHeader->orientation() == Qt::Horizontal;
            const int back = across ? Qt::Key_Left : Qt::Key_Up;
            const int on = across ? Qt::Key_Right : Qt::Key_Down;
            if ((key->key() == back || key->key() == on) && NoModifier(key)) {
                const int next = Next(m_nCurrent, key->key() == on ? 1 : -1);
                if (next >= 0) {
                    m_nCurrent = next;
                    PlaceMark();
                }
                return true;
            }
            if (IsSpace(key) || IsReturn(key)) {
                if (!key->isAutoRepeat() && IsClickable(m_nCurrent) && m_click)
                    m_click(m_nCurrent);
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    bool IsClickable(int section) const
    {
        return section >= 0 && section < m_pHeader->count() && !m_pHeader->isSectionHidden(section) &&
               m_clickable && m_clickable(section);
    }

    // The clickable section after (step 1) or before (step -1) section in
    // the order they show; -1 for none.
    int Next(int section, int step) const
    {
        const int count = m_pHeader->count();
        int visual = section >= 0 ? m_pHeader->visualIndex(section) : (step > 0 ? -1 : count);
        for (visual += step; visual >= 0 && visual < count; visual += step) {
            const int logical = m_pHeader->logicalIndex(visual);
            if (IsClickable(logical))
                return logical;
        }
        return -1;
    }

    void PlaceMark()
    {
        if (!m_pHeader->hasFocus() || !IsClickable(m_nCurrent)) {
            m_pMark->hide();
            return;
        }
        const int at = m_pHeader->sectionViewportPosition(m_nCurrent);
        const int size = m_pHeader->sectionSize(m_nCurrent);
        const QRect section = m_pHeader->orientation() == Qt::Horizontal
                                  ? QRect(at, 0, size, m_pHeader->viewport()->height())
                                  : QRect(0, at, m_pHeader->viewport()->width(), size);
        m_pMark->Place(section & m_pHeader->viewport()->rect());
    }

    QHeaderView *m_pHeader;
    // The header and its viewport as they were made, for telling what an
    // event is for without calling the header.
    const QObject *m_pHeaderObject;
    const QObject *m_pViewport;
    std::function<bool(int)> m_clickable;
    std::function<void(int)> m_click;
    CKeyMark *m_pMark;
    int m_nCurrent = -1;
};

CSectionKeys *SectionKeysOf(const QHeaderView *pHeader)
{
    return KeysOf<CSectionKeys>(pHeader, "SectionKeys");
}

// The current cell of a list, shown while the list has the focus.
class CCurrentCellMark : public QObject
{
public:
    explicit CCurrentCellMark(QAbstractItemView *pView)
        : QObject(pView), m_pView(pView), m_pViewObject(pView), m_pViewport(pView->viewport()),
          m_pMark(new CKeyMark(pView->viewport()))
    {
        setObjectName(QStringLiteral("CurrentCellMark"));
        pView->installEventFilter(this);
        pView->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        if (!StillA<QAbstractItemView>(m_pViewObject))
            return false;
        switch (pEvent->type()) {
        case QEvent::Paint:
            if (pWatched == m_pViewport)
                Place();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (pWatched == m_pViewObject)
                Place();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Place()
    {
        // A cell being edited has the focus in its editor, which shows it.
        const QModelIndex current = m_pView->currentIndex();
        if (!m_pView->hasFocus() || !current.isValid()) {
            m_pMark->hide();
            return;
        }
        m_pMark->Place(m_pView->visualRect(current) & m_pView->viewport()->rect());
    }

    QAbstractItemView *m_pView;
    const QObject *m_pViewObject;
    const QObject *m_pViewport;
    CKeyMark *m_pMark;
};

// A list inside a pop-up (a drop-down's items, a completer's) has keys of
// its own and shows its current item already.
bool InPopup(const QWidget *pWidget)
{
    return pWidget->window()->windowType() == Qt::Popup;
}

class CKeyRules : public QObject
{
protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::Polish:
            // A header's sections have keys of their own (ClickSectionsByKeys).
            if (auto *view = qobject_cast<QAbstractItemView *>(pWatched))
                if (qobject_cast<QHeaderView *>(view) == nullptr)
                    FollowList(view);
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(pEvent);
            if (IsReturn(key)) {
                auto *button = qobject_cast<QPushButton *>(pWatched);
                // A box's buttons that may be its default answer Return by
                // the box's own rule (the focused one presses itself); every
                // other focused button presses itself too, never the box's
                // default.
                if (button != nullptr && button->hasFocus() &&
                    (qobject_cast<QDialog *>(button->window()) == nullptr || !button->autoDefault())) {
                    if (!key->isAutoRepeat() && button->isEnabled())
                        button->click();
                    return true;
                }
            } else if (IsSpace(key) && !key->isAutoRepeat()) {
                auto *view = qobject_cast<QAbstractItemView *>(pWatched);
                const bool list = view != nullptr && qobject_cast<QHeaderView *>(view) == nullptr && !InPopup(view);
                m_pSpaceOn = list ? view : nullptr;
            }
            break;
        }
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(pEvent);
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && !m_pSpaceOn.isNull() &&
                OnListOrItsCell(m_pSpaceOn.data(), pWatched)) {
                // After the view's own answer to the key (its box ticked, or
                // the focus given to the control its cell holds, as a click
                // on that cell gives it), as a click is told after its
                // release.
                QAbstractItemView *view = m_pSpaceOn.data();
                m_pSpaceOn.clear();
                const QModelIndex current = view->currentIndex();
                if (current.isValid() && FocusOnListOrItsCell(view))
                    emit view->clicked(current);
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Whether pObject is the list or lies in the control its current cell
    // holds (an editor put in the cell).
    static bool OnListOrItsCell(QAbstractItemView *pView, const QObject *pObject)
    {
        if (pObject == pView)
            return true;
        const QWidget *cell = pView->indexWidget(pView->currentIndex());
        const auto *widget = qobject_cast<const QWidget *>(pObject);
        return cell != nullptr && widget != nullptr && (widget == cell || cell->isAncestorOf(widget));
    }

    // Whether the list or the control its current cell holds has the focus
    // (asked of the widgets: a list in a graphics scene has it while the
    // scene's view is the application's focus widget).
    static bool FocusOnListOrItsCell(QAbstractItemView *pView)
    {
        if (pView->hasFocus())
            return true;
        const QWidget *cell = pView->indexWidget(pView->currentIndex());
        return cell != nullptr &&
               (cell->hasFocus() || (cell->focusWidget() != nullptr && cell->focusWidget()->hasFocus()));
    }

    static void FollowList(QAbstractItemView *pView)
    {
        if (KeysOf<CCurrentCellMark>(pView, "CurrentCellMark") != nullptr)
            return;
        // The arrows move among the cells; Tab goes on to the next control.
        pView->setTabKeyNavigation(false);
        if (!InPopup(pView))
            new CCurrentCellMark(pView);
    }

    QPointer<QAbstractItemView> m_pSpaceOn;
};

} // namespace

void TakeFocusAsAButton(QWidget *pControl)
{
    if (pControl == nullptr)
        return;
    pControl->setFocusPolicy(Qt::StrongFocus);
    // A window's own button (minimise, close) that Tab goes past must not
    // stay a box's default: Return in a field would press it.
    if (auto *button = qobject_cast<QPushButton *>(pControl))
        button->setAutoDefault(false);
    CFocusEdge::Attach(pControl);
}

void ClickByKeys(QWidget *pControl, std::function<void()> click, ClickKeys keys)
{
    if (pControl == nullptr)
        return;
    TakeFocusAsAButton(pControl);
    if (CClickKeys *existing = ClickKeysOf(pControl))
        existing->Set(std::move(click), keys);
    else
        new CClickKeys(pControl, std::move(click), keys);
}

void NoClickByKeys(QWidget *pControl)
{
    if (pControl == nullptr)
        return;
    delete ClickKeysOf(pControl);
    if (pControl->hasFocus())
        pControl->clearFocus();
    pControl->setFocusPolicy(Qt::NoFocus);
}

bool IsClickedByKeys(const QWidget *pControl)
{
    return ClickKeysOf(pControl) != nullptr;
}

void ClickByKeysWhileHeard(QWidget *pControl, const QMetaMethod &told, const QMetaMethod &clickSignal,
                           std::function<void()> click)
{
    if (told == clickSignal)
        ClickByKeys(pControl, std::move(click));
}

void NoClickByKeysWhenUnheard(QWidget *pControl, const QMetaMethod &told, const QMetaMethod &clickSignal,
                              std::function<bool()> heard)
{
    // An invalid signal: every connection of a receiver went.
    if (told.isValid() && told != clickSignal)
        return;
    QMetaObject::invokeMethod(
        pControl,
        [pControl, heard] {
            if (!heard() && IsClickedByKeys(pControl))
                NoClickByKeys(pControl);
        },
        Qt::QueuedConnection);
}

int ChoiceByArrows(const QKeyEvent *pKey, int current, int count)
{
    if (count <= 0 || (pKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return -1;
    switch (pKey->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return current < 0 ? 0 : qMax(0, current - 1);
    case Qt::Key_Right:
    case Qt::Key_Down:
        return current < 0 ? 0 : qMin(count - 1, current + 1);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return -1;
    }
}

void ClickSectionsByKeys(QHeaderView *pHeader, std::function<bool(int)> clickable, std::function<void(int)> click)
{
    if (pHeader == nullptr)
        return;
    if (CSectionKeys *existing = SectionKeysOf(pHeader))
        existing->Set(std::move(clickable), std::move(click));
    else
        new CSectionKeys(pHeader, std::move(clickable), std::move(click));
}

bool SortsBySection(const QHeaderView *pHeader, int section)
{
    return pHeader != nullptr && pHeader->sectionsClickable() && pHeader->isSortIndicatorShown() && section >= 0 &&
           section < pHeader->count();
}

void ClickSectionAsQtDoes(QHeaderView *pHeader, int section)
{
    if (pHeader == nullptr || !pHeader->sectionsClickable() || section < 0 || section >= pHeader->count())
        return;
    emit pHeader->sectionPressed(section);
    emit pHeader->sectionClicked(section);
    if (!pHeader->isSortIndicatorShown())
        return;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (pHeader->sortIndicatorSection() == section) {
        order = pHeader->sortIndicatorOrder() == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    } else if (pHeader->model() != nullptr) {
        const QVariant initial = pHeader->model()->headerData(section, pHeader->orientation(), Qt::InitialSortOrderRole);
        if (initial.canConvert<int>())
            order = static_cast<Qt::SortOrder>(initial.toInt());
    }
    pHeader->setSortIndicator(section, order);
}

void RecheckSectionsByKeys(QHeaderView *pHeader)
{
    if (CSectionKeys *keys = SectionKeysOf(pHeader))
        keys->Recheck();
}

std::unique_ptr<QObject> KeepTheKeyRules()
{
    auto rules = std::make_unique<CKeyRules>();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(rules.get());
    return rules;
}

} // namespace Widgetry
