#include "CfgTopWidget.h"

#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtMath>

#include "InView.h"
#include "widgetry/KeyRules.h"

namespace Talvix {

namespace {
const int kViewWidth = 1000;
const char kBackground[] = "background-color: #f0efef; color: rgb(51, 51, 51);";
// The sections are windows of the scene, outside the options window's
// sheets: they get the same light panel with dark text, and fields and
// buttons that stand out on it.
const char kSectionSheet[] =
    "QWidget { color: rgb(51, 51, 51); background-color: #f0efef; }"
    "QLineEdit, QComboBox, QAbstractSpinBox, QAbstractItemView {"
    " color: rgb(51, 51, 51); background-color: white; border: 1px solid rgb(118, 118, 118); }"
    "QLineEdit:focus, QComboBox:focus, QAbstractSpinBox:focus, QAbstractItemView:focus {"
    " border-color: rgb(200, 40, 48); }"
    "QLineEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled {"
    " color: rgb(120, 120, 120); background-color: rgb(232, 232, 232); }"
    // The step buttons' dark arrows, on the white fields.
    "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button, QAbstractSpinBox::drop-down {"
    " border-left-color: rgb(118, 118, 118); }"
    "QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background-color: rgb(230, 230, 230); }"
    "QAbstractSpinBox::up-arrow { image: url(:/Widgetry/Images/Widgetry/SpinUpOnLight.png); }"
    "QAbstractSpinBox::down-arrow { image: url(:/Widgetry/Images/Widgetry/SpinDownOnLight.png); }"
    "QAbstractSpinBox::up-arrow:off, QAbstractSpinBox::up-arrow:disabled {"
    " image: url(:/Widgetry/Images/Widgetry/SpinUpOffOnLight.png); }"
    "QAbstractSpinBox::down-arrow:off, QAbstractSpinBox::down-arrow:disabled {"
    " image: url(:/Widgetry/Images/Widgetry/SpinDownOffOnLight.png); }"
    "QPushButton { color: white; background-color: rgb(200, 40, 48); border: none; border-radius: 2px;"
    " padding: 2px 10px; }"
    "QPushButton:hover { background-color: rgb(170, 30, 38); }"
    "QPushButton:disabled { color: rgb(90, 90, 90); background-color: rgb(215, 215, 215); }";
} // namespace

CCfgLeftTopWidget::CCfgLeftTopWidget(QWidget *pParent) : QGraphicsView(pParent), m_pScene(new QGraphicsScene)
{
    setScene(m_pScene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As wide as the widest section (AddPage), not a fixed 1000 pixels: the
    // page then fits the program's smallest screen. The sections stay at
    // the view's left edge whatever its width.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(kBackground));
    // However the sections moved (the wheel, Tab onto a control of another
    // section), the side list marks the one most in view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_bPlacing)
            MarkSectionInView();
    });
}

CCfgLeftTopWidget::~CCfgLeftTopWidget()
{
    // The scene going changes the view's range: nothing is marked then.
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    // The scene has no parent; the section widgets go with their items.
    setScene(nullptr);
    delete m_pScene;
}

void CCfgLeftTopWidget::AddPage(QWidget *pWidget, const QString &strTitle)
{
    m_widgets << pWidget;
    QWidget *placed = pWidget;
    QLabel *label = nullptr;
    if (!strTitle.isEmpty()) {
        placed = new QWidget;
        auto *layout = new QVBoxLayout(placed);
        label = new QLabel(strTitle, placed);
        QFont font = this->font();
        font.setPointSize(11);
        font.setBold(true);
        label->setFont(font);
        layout->addWidget(label, 1, Qt::AlignLeft);
        layout->addWidget(pWidget, 0);
    }
    if (placed->styleSheet().isEmpty())
        placed->setStyleSheet(QLatin1String(kSectionSheet));
    QGraphicsProxyWidget *item = m_pScene->addWidget(placed);
    setMinimumWidth(qMax(minimumWidth(), qMax(qCeil(item->size().width()), placed->sizeHint().width())));
    m_items << item;
    m_titles << label;
    PlaceSections();
}

void CCfgLeftTopWidget::PlaceSections()
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (i == 0) {
            m_items[i]->setPos(0, 0);
            continue;
        }
        // Without gap below the previous section.
        const QRectF previous = m_items[i - 1]->sceneBoundingRect();
        qreal y = previous.bottom();
        QLabel *title = m_titles[i];
        if (title != nullptr && m_nViewHeight > 0) {
            // Seen from each earlier section at the top (the nearest first),
            // the title lies in the view or below it, never across the edge;
            // moving it down for one may put it across for a nearer one.
            bool moved = true;
            while (moved) {
                moved = false;
                for (int k = i - 1; k >= 0; --k) {
                    const qreal top = y - m_items[k]->pos().y() + title->geometry().top();
                    const qreal bottom = y - m_items[k]->pos().y() + title->geometry().bottom() + 1;
                    if (top < m_nViewHeight && bottom > m_nViewHeight) {
                        y = m_items[k]->pos().y() + m_nViewHeight;
                        moved = true;
                    }
                }
            }
        }
        m_items[i]->setPos(previous.left(), y);
    }
}

void CCfgLeftTopWidget::OnUpdate(int nRow)
{
    QGraphicsProxyWidget *item = m_items.value(nRow);
    if (item == nullptr)
        return;
    ShowFromTop(item->pos().y());
}

void CCfgLeftTopWidget::ShowFromTop(qreal y)
{
    // The side list marks its own row; a new height keeps the one marked.
    const bool placing = m_bPlacing;
    m_bPlacing = true;
    const int half = m_nViewHeight / 2;
    centerOn(0, y + half);
    m_bPlacing = placing;
}

void CCfgLeftTopWidget::resizeEvent(QResizeEvent *pEvent)
{
    // The section at the top, and how far into it, as the operator saw it
    // before the sections are placed for the new height.
    int row = -1;
    qreal into = 0;
    if (m_nViewHeight > 0) {
        const qreal top = mapToScene(QPoint(0, 0)).y();
        for (int i = 0; i < m_items.size() && m_items[i]->pos().y() <= top + 0.5; ++i) {
            row = i;
            into = top - m_items[i]->pos().y();
        }
    }
    m_bPlacing = true;
    QGraphicsView::resizeEvent(pEvent);
    m_nViewHeight = height();
    if (m_items.isEmpty()) {
        m_bPlacing = false;
        return;
    }
    PlaceSections();
    // One view height below the last section's top, so that it can reach the
    // top; and at least its end, so that one taller than the view is seen to
    // its last control.
    const QRectF last = m_items.last()->sceneBoundingRect();
    m_pScene->setSceneRect(0, 0, kViewWidth, qMax(last.top() + m_nViewHeight, last.bottom()));
    if (row >= 0)
        ShowFromTop(m_items[row]->pos().y() + into);
    m_bPlacing = false;
}

QList<QWidget *> CCfgLeftTopWidget::TabStops() const
{
    QList<QWidget *> stops;
    for (QGraphicsProxyWidget *item : m_items)
        stops << TabStopsAsRead(item->widget());
    return stops;
}

bool CCfgLeftTopWidget::MoveFocus(bool bNext)
{
    const QList<QWidget *> stops = TabStops();
    QWidget *section = nullptr;
    QWidget *current = nullptr;
    if (auto *item = qgraphicsitem_cast<QGraphicsProxyWidget *>(m_pScene->focusItem())) {
        section = item->widget();
        current = section != nullptr ? section->focusWidget() : nullptr;
    }
    // A part of a control (a field inside a spin box) stands for the
    // control; any other widget of a section that took the focus by a click
    // stands where it lies among the section's controls.
    int at = -1;
    for (QWidget *w = current; at < 0 && w != nullptr && w != section; w = w->parentWidget())
        at = stops.indexOf(w);
    int target;
    if (at >= 0) {
        target = at + (bNext ? 1 : -1);
    } else if (current != nullptr && section != nullptr) {
        // The section's stops are one run of the view's, in reading order.
        const QList<QWidget *> own = TabStopsAsRead(section);
        const int first = own.isEmpty() ? -1 : stops.indexOf(own.first());
        const QRect place(current->mapTo(section, QPoint(0, 0)), current->size());
        int after = 0;
        while (after < own.size()) {
            const QRect stop(own[after]->mapTo(section, QPoint(0, 0)), own[after]->size());
            const bool sameLine = stop.top() < place.center().y() && place.top() < stop.center().y();
            if (sameLine ? stop.left() > place.left() : stop.top() > place.top())
                break;
            ++after;
        }
        target = first < 0 ? (bNext ? 0 : stops.size() - 1) : first + after - (bNext ? 0 : 1);
    } else {
        target = bNext ? 0 : stops.size() - 1;
    }
    if (target < 0 || target >= stops.size())
        return false;
    stops[target]->setFocus(bNext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool CCfgLeftTopWidget::event(QEvent *pEvent)
{
    if (pEvent->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(pEvent);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            if (!MoveFocus(next))
                QWidget::focusNextPrevChild(next);
            return true;
        }
    }
    return QGraphicsView::event(pEvent);
}

void CCfgLeftTopWidget::focusInEvent(QFocusEvent *pEvent)
{
    QGraphicsView::focusInEvent(pEvent);
    // Come in by Tab, the focus starts at the first section's first control
    // (by Backtab at the last's last), not where it was left.
    if (pEvent->reason() == Qt::TabFocusReason || pEvent->reason() == Qt::BacktabFocusReason) {
        const QList<QWidget *> stops = TabStops();
        if (!stops.isEmpty())
            (pEvent->reason() == Qt::TabFocusReason ? stops.first() : stops.last())->setFocus(pEvent->reason());
    }
}

void CCfgLeftTopWidget::MarkSectionInView()
{
    QWidget *parent = parentWidget();
    const QPoint origin = parent != nullptr ? mapFrom(parent, QPoint(0, 0)) : QPoint(0, 0);
    const QPoint end = parent != nullptr ? mapFrom(parent, QPoint(0, m_nViewHeight)) : QPoint(0, m_nViewHeight);
    const int top = static_cast<int>(mapToScene(origin).y());
    const int bottom = static_cast<int>(mapToScene(end).y());
    for (int i = 0; i < m_items.size(); ++i) {
        const int y = static_cast<int>(m_items[i]->pos().y());
        if (!(top < y && y < bottom))
            continue;
        int current = i;
        if (i + 1 < m_items.size()) {
            const int next = static_cast<int>(m_items[i + 1]->pos().y());
            if (std::min(next, bottom) - y < y - top) {
                if (i == 0)
                    return;
                current = i - 1;
            }
        }
        emit SignalReachNewRow(current);
        return;
    }
}

CCfgSubLeft::CCfgSubLeft(QWidget *pParent)
    : QLabel(pParent),
      m_pNormal(new QPixmap(QStringLiteral(":/new/prefix2/Images/System/SystemOption/quickposFalse.png"))),
      m_pSelected(new QPixmap(QStringLiteral(":/new/prefix2/Images/System/SystemOption/quickpoTrue.png")))
{
    setPixmap(*m_pNormal);
}

CCfgSubLeft::~CCfgSubLeft()
{
    delete m_pNormal;
    delete m_pSelected;
}

bool CCfgSubLeft::ToggleSelected()
{
    m_bSelected = !m_bSelected;
    setPixmap(m_bSelected ? *m_pSelected : *m_pNormal);
    return m_bSelected;
}

CCfgSubRight::CCfgSubRight(const QString &strText, QWidget *pParent) : QLabel(strText, pParent) {}

bool CCfgSubRight::OnUpdate()
{
    QFont f = font();
    // Two points, or two pixels where a style sheet gave the size in pixels.
    const int step = m_bSelected ? -2 : 2;
    if (f.pointSize() > 0)
        f.setPointSize(f.pointSize() + step);
    else
        f.setPixelSize(f.pixelSize() + step);
    f.setBold(!m_bSelected);
    setFont(f);
    m_bSelected = !m_bSelected;
    return m_bSelected;
}

void CCfgSubRight::mousePressEvent(QMouseEvent *pEvent)
{
    QLabel::mousePressEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton && !m_bSelected)
        emit SignalClicked(this);
}

CCfgRightTopWidget::CCfgRightTopWidget(QWidget *pParent) : QWidget(pParent), m_pLayout(new QGridLayout(this))
{
    m_pLayout->setColumnStretch(0, 1);
    m_pLayout->setColumnStretch(1, 8);
    m_pLayout->setSpacing(0);
    m_pLayout->setHorizontalSpacing(13);
    setFixedHeight(190);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Widgetry::TakeFocusAsAButton(this);
}

void CCfgRightTopWidget::keyPressEvent(QKeyEvent *pEvent)
{
    const int row = Widgetry::ChoiceByArrows(pEvent, m_nCurrentRow, m_titles.size());
    if (row < 0) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    // As a click on that title: the highlighted one does nothing.
    if (row != m_nCurrentRow)
        OnSubWidgetClicked(GetTitle(row));
}

void CCfgRightTopWidget::AddItem(const QString &strTitle)
{
    auto *title = new CCfgSubRight(strTitle, this);
    title->setFixedWidth(100);
    auto *marker = new CCfgSubLeft(this);
    marker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const int row = m_pLayout->count() / 2;
    m_pLayout->addWidget(marker, row, 0, Qt::AlignTop);
    m_pLayout->addWidget(title, row, 1, Qt::AlignTop | Qt::AlignLeft);
    m_titles << strTitle;
    if (row == 0) {
        marker->ToggleSelected();
        title->OnUpdate();
    }
    connect(title, &CCfgSubRight::SignalClicked, this, [this](QLabel *pLabel) { OnSubWidgetClicked(pLabel); });
}

CCfgSubLeft *CCfgRightTopWidget::GetMarker(int nRow) const
{
    QLayoutItem *item = m_pLayout->itemAtPosition(nRow, 0);
    return item != nullptr ? dynamic_cast<CCfgSubLeft *>(item->widget()) : nullptr;
}

CCfgSubRight *CCfgRightTopWidget::GetTitle(int nRow) const
{
    QLayoutItem *item = m_pLayout->itemAtPosition(nRow, 1);
    return item != nullptr ? qobject_cast<CCfgSubRight *>(item->widget()) : nullptr;
}

void CCfgRightTopWidget::ToggleRow(int nRow)
{
    if (CCfgSubLeft *marker = GetMarker(nRow))
        marker->ToggleSelected();
    if (CCfgSubRight *title = GetTitle(nRow))
        title->OnUpdate();
}

void CCfgRightTopWidget::OnUpdate(int nRow)
{
    ToggleRow(m_nCurrentRow);
    m_nCurrentRow = nRow;
    ToggleRow(nRow);
}

void CCfgRightTopWidget::OnSubWidgetClicked(QWidget *pWidget)
{
    const int index = m_pLayout->indexOf(pWidget);
    if (index < 0)
        return;
    ToggleRow(m_nCurrentRow);
    m_nCurrentRow = index / 2;
    ToggleRow(m_nCurrentRow);
    emit SignalRowClicked(m_nCurrentRow);
}

CCfgTopWidget::CCfgTopWidget(QWidget *pParent)
    : QWidget(pParent), m_pLeft(new CCfgLeftTopWidget), m_pRight(new CCfgRightTopWidget), m_pLayout(new QHBoxLayout(this))
{
    auto *leftContainer = new QWidget;
    auto *leftLayout = new QHBoxLayout(leftContainer);
    leftLayout->addItem(new QSpacerItem(30, 400, QSizePolicy::Fixed, QSizePolicy::Preferred));
    leftLayout->addWidget(m_pLeft);
    auto *rightContainer = new QWidget;
    auto *rightLayout = new QVBoxLayout(rightContainer);
    rightLayout->addItem(new QSpacerItem(20, 85, QSizePolicy::Preferred, QSizePolicy::Fixed));
    rightLayout->addWidget(m_pRight);
    rightContainer->setFixedWidth(175);
    m_pLayout->addWidget(leftContainer, 10);
    m_pLayout->addStretch(3);
    m_pLayout->addWidget(rightContainer, 3, Qt::AlignTop);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(kBackground));
    connect(m_pLeft, &CCfgLeftTopWidget::SignalReachNewRow, m_pRight, &CCfgRightTopWidget::OnUpdate);
    connect(m_pRight, &CCfgRightTopWidget::SignalRowClicked, m_pLeft, &CCfgLeftTopWidget::OnUpdate);
}

void CCfgTopWidget::AddSection(QWidget *pWidget, const QString &strTitle)
{
    m_pLeft->AddPage(pWidget, strTitle);
    m_pRight->AddItem(strTitle);
}

} // namespace Talvix
