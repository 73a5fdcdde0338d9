#pragma once
// The UI data controller's tree view. It reports double clicks with
// SignalDoubleClicked; when the user ticks or clears a row's box, every row
// below it that has a box follows, through the view's own model (so rows a
// filter leaves out are never touched); a horizontal header section whose
// ROLE_HEADER_CHECKABLE data is true shows a box that ticks or clears every
// row. By keys: Return on a row is its double click, and so is Space on a
// row without a box (where Space ticks the box, as a click does); a header
// with a box (or a sort) is a Tab stop whose Space clicks the box
// (widgetry/KeyRules.h).
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QTreeView>

namespace ViewBroker {

class CExpandHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit CExpandHeaderView(QWidget *pParent = nullptr);
    ~CExpandHeaderView() override;

    // Where the box of a section drawn in rect lies.
    QRect CheckBoxRect(const QRect &rect) const;
    bool HasCheckBox(int logicalIndex) const;

signals:
    void SignalCheckBoxClicked(int logicalIndex);

protected:
    void paintSection(QPainter *pPainter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *pEvent) override;
};

class CExpandTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit CExpandTreeView(QWidget *pParent = nullptr);
    ~CExpandTreeView() override;

    // Gives every checkable row below parent the state (parent itself not).
    void SetChildrenCheckState(const QModelIndex &parent, Qt::CheckState state);

signals:
    void SignalDoubleClicked(const QModelIndex &index);

protected:
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    void OnHeaderCheckBoxClicked(int logicalIndex);
    // After the user may have toggled index's box: its rows below follow.
    void FollowToggle(const QPersistentModelIndex &index, const QVariant &before);
    // What a double click on the row does.
    void DoubleClick(const QModelIndex &index);
};

} // namespace ViewBroker
