/*
 * Draws and operates check boxes in header sections, with the box state kept in the model's header
 * data, not in the view. A mouse or key click ends in FlipSection, which writes that state and,
 * with auto change on, the checkable cells below. In the other direction the model's row signals
 * lead to FollowRows, which works out the box from the cells; m_bChangingRows silences it while
 * FlipSection is writing. Separately, FitTitles widens sections to their titles, and m_fitted
 * remembers the title each was fitted to.
 */
#include "widgetry/HeaderView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

#include "widgetry/KeyRules.h"

namespace Widgetry {

namespace {
// Between the box and the section's edge, and between the box and the title.
constexpr int kBoxMargin = 4;
} // namespace

CHeaderView::CHeaderView(Qt::Orientation orientation, QWidget *pParent) : QHeaderView(orientation, pParent)
{
    // As a table view's own header.
    setSectionsClickable(true);
    setHighlightSections(true);
    ClickSectionsByKeys(
        this, [this](int section) { return HasCheckBox(section) || SortsBySection(this, section); },
        [this](int section) { ClickSection(section); });
}

CHeaderView::~CHeaderView() = default;

void CHeaderView::setModel(QAbstractItemModel *pModel)
{
    // Signals of a model no longer shown must not reach this header. The pointer is null when that
    // model has been deleted already.
    if (m_pFollowed)
        disconnect(m_pFollowed, nullptr, this, nullptr);
    QHeaderView::setModel(pModel);
    m_pFollowed = pModel;
    if (!pModel)
        return;
    connect(pModel, &QAbstractItemModel::dataChanged, this, &CHeaderView::FollowRows);
    connect(pModel, &QAbstractItemModel::rowsInserted, this, &CHeaderView::FollowRows);
    connect(pModel, &QAbstractItemModel::rowsRemoved, this, &CHeaderView::FollowRows);
    connect(pModel, &QAbstractItemModel::modelReset, this, &CHeaderView::FollowRows);
    connect(pModel, &QAbstractItemModel::layoutChanged, this, &CHeaderView::FollowRows);
    // The signal comes for both orientations, and the same number means a column in one and a row
    // in the other. The change may concern the box as well as the title, so the sections reachable
    // by keys are checked again.
    connect(pModel, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation changed, int first, int last) {
                if (changed == orientation()) {
                    FitTitles(first, last);
                    RecheckSectionsByKeys(this);
                }
            });
    connect(pModel, &QAbstractItemModel::columnsInserted, this, [this] { FitTitles(); });
    connect(pModel, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset the same number may stand for another column, so the remembered titles no
        // longer count.
        m_fitted.clear();
        FitTitles();
    });
    m_fitted.clear();
    FitTitles();
    RecheckSectionsByKeys(this);
}

void CHeaderView::SetAutoChangeCheckbox(bool bAuto)
{
    m_bAutoChangeCheckbox = bAuto;
    // Turning it on brings the boxes in line with the rows at once; when turning it off,
    // FollowRows returns without a change.
    FollowRows();
}

bool CHeaderView::HasCheckBox(int section) const
{
    return model() && model()->headerData(section, orientation(), kCheckBoxRole).toInt() == 1;
}

// Needs a model: callers ask HasCheckBox first, which is false without one. A section with no
// stored state reads as 0, which is Qt::Unchecked.
Qt::CheckState CHeaderView::SectionCheckState(int section) const
{
    return static_cast<Qt::CheckState>(model()->headerData(section, orientation(), Qt::CheckStateRole).toInt());
}

void CHeaderView::paintSection(QPainter *pPainter, const QRect &rect, int logicalIndex) const
{
    if (!HasCheckBox(logicalIndex)) {
        QHeaderView::paintSection(pPainter, rect, logicalIndex);
        return;
    }
    QStyleOptionButton box;
    box.initFrom(this);
    const QSize size(style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, this),
                     style()->pixelMetric(QStyle::PM_IndicatorHeight, &box, this));
    const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    pPainter->save();
    if (text.isEmpty()) {
        // A column of boxes: the box in the middle.
        QHeaderView::paintSection(pPainter, rect, logicalIndex);
        box.rect = QRect(rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
    } else {
        // A titled column: the box first, the title after it, never under it.
        box.rect = QRect(QPoint(rect.left() + kBoxMargin, rect.center().y() - size.height() / 2), size);
        QStyleOptionHeader header;
        initStyleOption(&header);
        header.rect = rect;
        header.section = logicalIndex;
        header.text = text;
        const QVariant alignment = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
        header.textAlignment = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment();
        style()->drawControl(QStyle::CE_HeaderSection, &header, pPainter, this);
        // With rect.left() at 100 and an indicator 16 wide, the box covers 104 to 119 and the
        // label's area starts at 120.
        header.rect = rect.adjusted(kBoxMargin + size.width(), 0, 0, 0);
        style()->drawControl(QStyle::CE_HeaderLabel, &header, pPainter, this);
    }
    pPainter->restore();
    // The box is drawn last, because both branches paint the section's background, which would
    // cover it.
    box.state |= SectionCheckState(logicalIndex) == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, pPainter, this);
}

QSize CHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (HasCheckBox(logicalIndex) &&
        !model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString().isEmpty()) {
        QStyleOptionButton box;
        box.initFrom(this);
        // The same amount by which paintSection shifts the label; if the two differ, a fitted
        // title is cut or leaves a gap.
        size.rwidth() += kBoxMargin + style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, this);
    }
    return size;
}

void CHeaderView::showEvent(QShowEvent *pEvent)
{
    QHeaderView::showEvent(pEvent);
    // FitTitles does nothing while the header is hidden, so titles set before the first show are
    // fitted here.
    FitTitles();
}

void CHeaderView::changeEvent(QEvent *pEvent)
{
    QHeaderView::changeEvent(pEvent);
    // A new style sheet or font may make every title wider.
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange) {
        m_fitted.clear();
        FitTitles();
    }
}

void CHeaderView::FitTitles(int first, int last)
{
    QAbstractItemModel *m = model();
    if (!m || orientation() != Qt::Horizontal || !isVisible())
        return;
    // With 5 sections, a last of -1 or 9 becomes 4; with none it becomes -1 and the loop below
    // does not run.
    if (last < 0 || last >= count())
        last = count() - 1;
    int lastShown = -1;
    // Sections can be moved or hidden, so the stretched one is found by walking back in visual
    // order to the first that is shown.
    for (int visual = count() - 1; visual >= 0 && lastShown < 0; --visual)
        if (!isSectionHidden(logicalIndex(visual)))
            lastShown = logicalIndex(visual);
    for (int section = qMax(first, 0); section <= last; ++section) {
        const QString title = m->headerData(section, orientation(), Qt::DisplayRole).toString();
        if (isSectionHidden(section) || sectionResizeMode(section) != QHeaderView::Interactive ||
            (stretchLastSection() && section == lastShown) || title.isEmpty() ||
            m_fitted.value(section) == title)
            continue;
        // Remembered even when the section is wide enough already, so that one the user narrows
        // later is not widened again for the same title.
        m_fitted.insert(section, title);
        // The hint comes through sectionSizeFromContents, so it includes the box.
        const int fit = sectionSizeHint(section);
        if (sectionSize(section) < fit)
            resizeSection(section, fit);
    }
}

void CHeaderView::mousePressEvent(QMouseEvent *pEvent)
{
    m_nPressedSection = pEvent->button() == Qt::LeftButton ? logicalIndexAt(pEvent->pos()) : -1;
    QHeaderView::mousePressEvent(pEvent);
}

void CHeaderView::mouseReleaseEvent(QMouseEvent *pEvent)
{
    const int section = logicalIndexAt(pEvent->pos());
    // A release over another section than the one pressed flips nothing. Outside all sections both
    // numbers are -1, which the test for section >= 0 keeps from counting as a match.
    const bool click = pEvent->button() == Qt::LeftButton && section >= 0 && section == m_nPressedSection;
    m_nPressedSection = -1;
    // Flipped before the base class handles the release, so a slot on sectionClicked reads the new
    // state.
    if (click && HasCheckBox(section))
        FlipSection(section);
    QHeaderView::mouseReleaseEvent(pEvent);
}

void CHeaderView::ClickSection(int section)
{
    // As mouseReleaseEvent: the box first, then Qt's own click.
    if (HasCheckBox(section))
        FlipSection(section);
    ClickSectionAsQtDoes(this, section);
}

void CHeaderView::FlipSection(int section)
{
    QAbstractItemModel *m = model();
    // A partly checked box becomes checked, as an unchecked one does.
    const Qt::CheckState state = SectionCheckState(section) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    m->setHeaderData(section, orientation(), state, Qt::CheckStateRole);
    if (m_bAutoChangeCheckbox) {
        // Each setData below can send dataChanged, which runs FollowRows. Without this flag,
        // checking the first of three unchecked rows would make it find the second unchecked and
        // clear the box just set.
        m_bChangingRows = true;
        const int count = orientation() == Qt::Horizontal ? m->rowCount() : m->columnCount();
        for (int i = 0; i < count; ++i) {
            const QModelIndex index = orientation() == Qt::Horizontal ? m->index(i, section) : m->index(section, i);
            if (m->flags(index) & Qt::ItemIsUserCheckable)
                m->setData(index, state, Qt::CheckStateRole);
        }
        m_bChangingRows = false;
    }
    viewport()->update();
}

void CHeaderView::FollowRows()
{
    QAbstractItemModel *m = model();
    if (!m_bAutoChangeCheckbox || m_bChangingRows || !m)
        return;
    const bool horizontal = orientation() == Qt::Horizontal;
    const int sections = horizontal ? m->columnCount() : m->rowCount();
    const int count = horizontal ? m->rowCount() : m->columnCount();
    for (int section = 0; section < sections; ++section) {
        if (!HasCheckBox(section))
            continue;
        // A section without rows is unchecked. Otherwise the loop stops at the first cell that is
        // not fully checked: checked, partly checked, checked ends at the second cell and gives an
        // unchecked box.
        bool all = count > 0;
        for (int i = 0; i < count && all; ++i) {
            const QModelIndex index = horizontal ? m->index(i, section) : m->index(section, i);
            all = m->data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        const Qt::CheckState state = all ? Qt::Checked : Qt::Unchecked;
        // Written only on a difference, so that ordinary row edits do not cause needless header
        // changes.
        if (SectionCheckState(section) != state)
            m->setHeaderData(section, orientation(), state, Qt::CheckStateRole);
    }
}

} // namespace Widgetry
