#pragma once
// The section navigator of the system options: the sections one below the
// other in a scrolling graphics view, and the list of their titles beside
// it. The wheel highlights the title of the section most in view; a click
// on a title brings its section to the top. The view keeps the section at
// its top there when it takes another height. GUI thread only.
#include <QGraphicsView>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGridLayout;
class QHBoxLayout;
class QPixmap;

namespace Talvix {

// The scrolling column of sections.
class CCfgLeftTopWidget : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CCfgLeftTopWidget(QWidget *pParent = nullptr);
    ~CCfgLeftTopWidget() override;

    // Adds the section below the last one, under a bold title label unless
    // the title is empty.
    void AddPage(QWidget *pWidget, const QString &strTitle);
    QGraphicsProxyWidget *GetItem(int nRow) const { return m_items.value(nRow); }
    int GetItemCount() const { return m_items.size(); }

signals:
    void SignalReachNewRow(int nRow);

public slots:
    // Brings section nRow to the top of the view.
    void OnUpdate(int nRow);

protected:
    void resizeEvent(QResizeEvent *pEvent) override;
    // Tab and Backtab go through the sections' controls, each section's in
    // reading order, the sections from the first; past either end they
    // leave the view for the rest of the window.
    bool event(QEvent *pEvent) override;
    void focusInEvent(QFocusEvent *pEvent) override;

private:
    // Places the sections one below the other; a title that a section
    // brought to the top would show cut by the view's bottom edge goes down
    // to that edge (out of view) with its section and those after it.
    void PlaceSections();
    // The scene's y at the top of the view.
    void ShowFromTop(qreal y);
    // Signals the row of the section most in view.
    void MarkSectionInView();
    // The sections' Tab stops, in order.
    QList<QWidget *> TabStops() const;
    // The focus to the next (or previous) stop of the sections; false past
    // the end (or the start).
    bool MoveFocus(bool bNext);

    QList<QWidget *> m_widgets;
    QList<QGraphicsProxyWidget *> m_items;
    QList<QLabel *> m_titles; // null for a section without title
    QGraphicsScene *m_pScene;
    int m_nViewHeight = 0;
    bool m_bPlacing = false; // the view moved by the side list or a new height
};

// The marker of a title row.
class CCfgSubLeft : public QLabel
{
public:
    explicit CCfgSubLeft(QWidget *pParent = nullptr);
    ~CCfgSubLeft() override;
    // Flips the state; the new one.
    bool ToggleSelected();
    bool IsSelected() const { return m_bSelected; }

private:
    QPixmap *m_pNormal;
    QPixmap *m_pSelected;
    bool m_bSelected = false;
};

// The text of a title row; a left press signals it while it is not selected.
class CCfgSubRight : public QLabel
{
    Q_OBJECT

public:
    explicit CCfgSubRight(const QString &strText, QWidget *pParent = nullptr);
    bool IsSelected() const { return m_bSelected; }

signals:
    void SignalClicked(QLabel *pLabel);

public slots:
    // Flips the state; the new one.
    bool OnUpdate();

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;

private:
    bool m_bSelected = false;
};

// The list of section titles. Tab stops at it; the arrows bring the section
// above or below the highlighted one to the top, as a click on its title.
class CCfgRightTopWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CCfgRightTopWidget(QWidget *pParent = nullptr);

    void AddItem(const QString &strTitle);
    int GetCurrentRow() const { return m_nCurrentRow; }
    CCfgSubLeft *GetMarker(int nRow) const;
    CCfgSubRight *GetTitle(int nRow) const;

signals:
    void SignalRowClicked(int nRow);

public slots:
    void OnSubWidgetClicked(QWidget *pWidget);
    // Highlights row nRow; signals nothing.
    void OnUpdate(int nRow);

protected:
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    void ToggleRow(int nRow);

    QStringList m_titles;
    QGridLayout *m_pLayout;
    int m_nCurrentRow = 0;
};

// The whole header: the section view and the title list.
class CCfgTopWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CCfgTopWidget(QWidget *pParent = nullptr);

    void AddSection(QWidget *pWidget, const QString &strTitle);
    QGraphicsProxyWidget *GetFirstSectionItem() const { return m_pLeft->GetItem(0); }
    CCfgLeftTopWidget *GetSectionView() const { return m_pLeft; }
    CCfgRightTopWidget *GetNavigator() const { return m_pRight; }

private:
    CCfgLeftTopWidget *m_pLeft;
    CCfgRightTopWidget *m_pRight;
    QHBoxLayout *m_pLayout;
};

} // namespace Talvix
