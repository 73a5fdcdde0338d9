#pragma once
// The status indicator. In icon mode it shows a picture and, while the mouse
// is over it, drops down a popup with the network, CPU and memory figures
// of the UI data controller's system status monitor, renewed once a second
// while the popup shows; in text mode it shows "Network:" and a value, and
// no popup. GUI thread only.
#include <QLabel>
#include <QPoint>
#include <QTimer>

namespace Talvix {

class CDispFrame;

class CStateLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CStateLabel(QWidget *pParent = nullptr);

    // Stores the mode (non-zero: icon mode) and shows the network value 0.
    void SetIconMode(int nMode);
    bool IsIconMode() const { return m_bIconMode; }
    // Icon mode: the network picture whatever the value; text mode:
    // "Network:" followed by "<value>%".
    void ShowNetValue(int nValue);
    // Icon mode: a picture by the value (up to 60, 61 to 80, above 80);
    // text mode: "CPU:" or "Memory:" followed by "<value>%".
    void ShowCpuValue(int nValue);
    void ShowMemValue(int nValue);

    CDispFrame *GetDispFrame() const { return m_pDispFrame; }
    // Whether the refresh timer runs (while the popup shows).
    bool IsRefreshing() const { return m_timer.isActive(); }
    QPoint GetPopupPosition() const { return m_popupPos; }

public slots:
    // The refresh: the monitor's three figures (above 100 read as 100) to
    // the popup. Only while the popup shows: the refresh timer runs from
    // its showing to its hiding, so nothing is read that is not shown.
    virtual void OnProcessState();
    void OnUpdatePix();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // The popup's showing and hiding start and stop the refresh.
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void ShowPopup();
    void ShowLevelPicture(int nValue, const QString &strName);

    QTimer m_timer;
    QString m_strPicFolder;
    bool m_bIconMode = true;
    CDispFrame *m_pDispFrame;
    QPoint m_popupPos;
};

class CNetLabel : public CStateLabel
{
    Q_OBJECT

public:
    explicit CNetLabel(QWidget *pParent = nullptr) : CStateLabel(pParent) {}
};

class CCPULabel : public CStateLabel
{
    Q_OBJECT

public:
    explicit CCPULabel(QWidget *pParent = nullptr) : CStateLabel(pParent) {}
};

class CMemLabel : public CStateLabel
{
    Q_OBJECT

public:
    explicit CMemLabel(QWidget *pParent = nullptr) : CStateLabel(pParent) {}
};

} // namespace Talvix
