#pragma once
// The outcome of a connection attempt in one table row: an icon and a short
// text (0 connected, 1 connection failed, 2 parse failed, 3 not connected).
// A failure adds a reason icon; the mouse entering the cell shows, under
// that icon, an arrow-shaped popup with the failure text and "Reconnect",
// which makes the cell emit SignalReconnect with its row. By keys, a failed
// cell is a stop of Tab's: Space or Return shows the popup with the focus on
// Reconnect, where it stays until Reconnect or Escape, which puts it away
// and gives the focus back to the cell. Made active (clicked into), the
// popup the pointer showed has Reconnect as its one stop of Tab's, and when
// it goes the keys go back to the cell.
#include <QFrame>
#include <QPainterPath>
#include <QPoint>
#include <QString>

#include "ui_ConnectResultInformationDlg.h"

class QHBoxLayout;
class QLabel;
class QTimer;

namespace DeviceWizzard {

class CDeviceWizzardConnectResultInformationDlg : public QFrame
{
    Q_OBJECT

public:
    explicit CDeviceWizzardConnectResultInformationDlg(const QString &strError, QWidget *pParent = nullptr);

    // The arrow's tip, in the popup's own coordinates.
    QPoint GetArrowPoint() const { return m_arrowPoint; }
    // Shows the popup with its arrow's tip 5 pixels under tip (global), on
    // the screen: where the screen's edge moves it, the arrow moves along.
    void ShowPointingAt(const QPoint &tip);
    // The same, for the keys: active, the focus on Reconnect, shown until
    // Reconnect or Escape.
    void ShowForKeys(const QPoint &tip);
    QPushButton *GetReconnectButton() const { return ui.BtnReconnect; }
    // Hidden while it holds the keys, it gives them back to its cell.
    void setVisible(bool visible) override;

signals:
    void SignalReconnect();

protected:
    // Hides the popup at once.
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Hides it again 5 s later unless the mouse left it before.
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The frame it draws, arrow and all, in its own coordinates.
    QPainterPath FramePath() const;
    // Hidden, the focus back on the cell (setVisible).
    void PutAwayForKeys();

    Ui::ConnectResultInformationDlg ui;
    QString m_strError;
    QPoint m_arrowPoint;
    int m_nArrowSize = 5;
    QTimer *m_pHideTimer;
    bool m_bForKeys = false;
};

class CDeviceWizzardConnectResultIndexWidget : public QFrame
{
    Q_OBJECT

public:
    enum { kConnected = 0, kConnectFailed = 1, kParseFailed = 2, kUnconnected = 3 };

    CDeviceWizzardConnectResultIndexWidget(int nKind, const QString &strError, int nRow, QWidget *pParent = nullptr);
    ~CDeviceWizzardConnectResultIndexWidget() override;

    // The failure popup (kinds 1 and 2); null for the others.
    CDeviceWizzardConnectResultInformationDlg *GetDetailPopup() const { return m_pDetail; }

signals:
    void SignalReconnect(int nRow);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QHBoxLayout *m_pLayout;
    QLabel *m_pStatusIcon;
    QLabel *m_pStatusText;
    QLabel *m_pReasonIcon;
    int m_nKind;
    QString m_strError;
    CDeviceWizzardConnectResultInformationDlg *m_pDetail = nullptr;
    int m_nRow;
};

} // namespace DeviceWizzard
