#pragma once
// The toolkit's header view. A section whose header data under
// kCheckBoxRole is 1 shows a check box with the section's check state
// (Qt::CheckStateRole); a click on that section flips the box. With
// SetAutoChangeCheckbox(true) the flip checks or unchecks every row of that
// column too, and the box follows the rows: checked while every row is
// checked, else unchecked.
// A titled column opens at least as wide as its title (with its box): a
// section left at the default width, or set narrower, grows to it when the
// header first shows, when its title changes and when the font or style
// changes. A width the user gives it afterwards stays. Sections that size
// themselves (stretch, fit to contents) and the stretched last one are left
// to Qt.
// By keys (KeyRules.h): while a section has a box or a click sorts by it,
// Tab stops at the header; the arrows choose among those sections and Space
// or Return clicks the one chosen.
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QString>

namespace Widgetry {

class CHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int kCheckBoxRole = 386;

    explicit CHeaderView(Qt::Orientation orientation, QWidget *pParent = nullptr);
    ~CHeaderView() override;

    void setModel(QAbstractItemModel *pModel) override;
    void SetAutoChangeCheckbox(bool bAuto);
    bool GetAutoChangeCheckbox() const { return m_bAutoChangeCheckbox; }

protected:
    void paintSection(QPainter *pPainter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void showEvent(QShowEvent *pEvent) override;
    void changeEvent(QEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;

private:
    bool HasCheckBox(int section) const;
    Qt::CheckState SectionCheckState(int section) const;
    void FlipSection(int section);
    // What a left click on the section does.
    void ClickSection(int section);
    // Every checkable section's box from its rows (auto change only).
    void FollowRows();
    // Sections first to last (all when last < 0) whose title is not the one
    // they were last fitted to grow to it.
    void FitTitles(int first = 0, int last = -1);

    bool m_bAutoChangeCheckbox = false;
    bool m_bChangingRows = false;
    int m_nPressedSection = -1;
    QPointer<QAbstractItemModel> m_pFollowed;
    QHash<int, QString> m_fitted; // section -> the title it was fitted to
};

} // namespace Widgetry
