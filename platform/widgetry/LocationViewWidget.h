#pragma once
// The toolkit's location bar over a tree: shows the path from the top-level
// row to the view's current item, the display texts joined by " > ". It
// follows the current item, the view's model (also one set after SetView)
// and changes of the texts.
#include <QPointer>
#include <QWidget>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QLabel;

namespace Widgetry {

class CLocationViewWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *kSeparator = " > ";

    explicit CLocationViewWidget(QWidget *pParent = nullptr);
    ~CLocationViewWidget() override;

    // The view to follow; null follows none.
    void SetView(QAbstractItemView *pView);
    // The path shown.
    QString GetLocationText() const;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    // Connects to the view's present model and selection model.
    void Hook();
    void UpdateText();

    QLabel *m_pLabel;
    QPointer<QAbstractItemView> m_pView;
    QPointer<QItemSelectionModel> m_pSelection;
    QPointer<QAbstractItemModel> m_pModel;
};

} // namespace Widgetry
