#pragma once
// The toolkit's icon strip of a video toolbar: each icon carries a tool id
// (item data role Qt::UserRole + 1) and whether the tool is shown (role
// Qt::UserRole + 2). Icons are reordered by dragging them within the strip;
// a drop that comes from another strip is refused. By keys, Control with
// Left or Right (Up or Down) moves the current icon one place, as a drag
// does (Space on it is its click, KeyRules.h).
#include <QListWidget>
#include <QVector>

namespace Widgetry {

class CToolIconView : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kShownRole = Qt::UserRole + 2;
    static constexpr const char *kMimeType = "application/x-widgetry-toolicon";

    explicit CToolIconView(QWidget *pParent = nullptr);

    // The name that a drag from this strip carries; drops carrying another
    // are refused.
    void SetMimeData(const QString &strName) { m_strMimeName = strName; }
    QString GetMimeDataName() const { return m_strMimeName; }
    void AddToolIcon(const QPixmap &pixmap, const QString &strText, int nId, bool bShown);
    // Gives the item this picture, text, id and state; nothing for an item
    // of another view.
    void EditToolIcon(QListWidgetItem *pItem, const QPixmap &pixmap, const QString &strText, int nId, bool bShown);
    // Ids and states in view order.
    void GetAllAddedToolType(QVector<int> &ids, QVector<bool> &shown) const;

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> items) const override;
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent *pEvent) override;
    void dragMoveEvent(QDragMoveEvent *pEvent) override;
    void dropEvent(QDropEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    // The icon at from goes to place to, and becomes the current one.
    void MoveIcon(int from, int to);
    // The row a drag of this strip carries; -1 for another strip's drag.
    int DraggedRow(const QMimeData *pData) const;

    QString m_strMimeName;
};

} // namespace Widgetry
