/*
 * Shows where a view's current item lies, as the texts from its topmost ancestor down to itself,
 * joined in a label. SetView and the view's ChildAdded events lead to Hook, which ties this widget
 * to the view's present selection model and model. Their signals then run UpdateText, which builds
 * the whole path anew.
 */
#include "LocationViewWidget.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStringList>
#include <QTimer>

namespace Widgetry {

CLocationViewWidget::CLocationViewWidget(QWidget *pParent) : QWidget(pParent), m_pLabel(new QLabel(this))
{
    m_pLabel->setObjectName(QStringLiteral("m_pLabelLocation"));
    // Item texts are data: one that looks like markup is shown as written.
    m_pLabel->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pLabel);
}

CLocationViewWidget::~CLocationViewWidget() = default;

void CLocationViewWidget::SetView(QAbstractItemView *pView)
{
    if (m_pView)
        m_pView->removeEventFilter(this);
    m_pView = pView;
    if (m_pView)
        m_pView->installEventFilter(this);
    // With a null view this drops the old connections and empties the label.
    Hook();
}

QString CLocationViewWidget::GetLocationText() const
{
    return m_pLabel->text();
}

bool CLocationViewWidget::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // A view makes a new selection model for each model it is given; the
    // child is not yet whole when it is added, so look at it afterwards.
    if (pWatched == m_pView && pEvent->type() == QEvent::ChildAdded)
        QTimer::singleShot(0, this, [this] { Hook(); });
    // The view still gets its event; the filter only watches.
    return QWidget::eventFilter(pWatched, pEvent);
}

void CLocationViewWidget::Hook()
{
    QItemSelectionModel *selection = m_pView ? m_pView->selectionModel() : nullptr;
    QAbstractItemModel *model = m_pView ? m_pView->model() : nullptr;
    // Connects only when the pointer differs, so repeated calls, one for each child added, don't
    // make UpdateText run twice per signal. The model is compared separately, since two views may
    // share one.
    if (selection != m_pSelection) {
        if (m_pSelection)
            disconnect(m_pSelection, nullptr, this, nullptr);
        m_pSelection = selection;
        if (m_pSelection)
            connect(m_pSelection, &QItemSelectionModel::currentChanged, this, &CLocationViewWidget::UpdateText);
    }
    if (model != m_pModel) {
        if (m_pModel)
            disconnect(m_pModel, nullptr, this, nullptr);
        m_pModel = model;
        if (m_pModel) {
            // Renaming, moving or removing an ancestor can change the path while the current index
            // stays the same.
            connect(m_pModel, &QAbstractItemModel::dataChanged, this, &CLocationViewWidget::UpdateText);
            connect(m_pModel, &QAbstractItemModel::layoutChanged, this, &CLocationViewWidget::UpdateText);
            connect(m_pModel, &QAbstractItemModel::modelReset, this, &CLocationViewWidget::UpdateText);
            connect(m_pModel, &QAbstractItemModel::rowsRemoved, this, &CLocationViewWidget::UpdateText);
            connect(m_pModel, &QAbstractItemModel::rowsMoved, this, &CLocationViewWidget::UpdateText);
        }
    }
    UpdateText();
}

void CLocationViewWidget::UpdateText()
{
    QStringList path;
    if (m_pView) {
        // Climbs from the current item, so each text goes in front; the invalid parent of a
        // top-level item ends the loop. Column 0 names each level: with column 2 current in row
        // "b" under "a", the path is "a", "b".
        for (QModelIndex i = m_pView->currentIndex(); i.isValid(); i = i.parent())
            path.prepend(i.sibling(i.row(), 0).data(Qt::DisplayRole).toString());
    }
    m_pLabel->setText(path.join(QString::fromLatin1(kSeparator)));
}

} // namespace Widgetry
