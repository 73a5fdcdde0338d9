#pragma once
// The port-in-use check of the local upgrade server's starter, its port
// dialog and the system-information options page; the busy indicator the
// starter shows while it works; and the help menu's guide-tip flag.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// Shows a widget, with the wait cursor, while the program is busy.
class CWaitIndicator
{
public:
    void SetWidget(QWidget *pWidget) { m_pWidget = pWidget; }
    // Shows the widget and pushes the wait cursor; nothing without a widget.
    void Show();
    // Hides the widget and pops one override cursor; nothing without a widget.
    void Hide();
    // Whether the widget is on screen now (false without one).
    bool IsWidgetVisible() const { return !m_pWidget.isNull() && m_pWidget->isVisible(); }

private:
    QPointer<QWidget> m_pWidget;
};

class CStartUpObject : public QObject
{
    Q_OBJECT

public:
    explicit CStartUpObject(QObject *pParent = nullptr) : QObject(pParent) {}

    // The name of the script of the program folder that names the program
    // holding a TCP port: it gets the port as its one argument and prints
    // the name (quotes allowed), or nothing.
    static constexpr const char *kCheckPortScript = "checkport.sh";
    // How long the script may take to start, and then to end.
    static constexpr int kScriptWaitMs = 30000;

    // True when the port cannot be listened on (any IPv4 address) and the
    // script named its holder, whose name, without quotes, is then in
    // strHolder. A free port answers false at once and leaves strHolder
    // alone; a taken port that the script names no holder for answers false
    // with strHolder empty.
    // Blocks the calling thread while the script runs.
    static bool IsPortOccupied(int nPort, QString &strHolder);
    // The help menu's wizard guide tip; nothing in the program turns it on.
    static bool IsGuideTipEnabled();
    static void SetGuideTipEnabledForTest(bool bEnabled);

    CWaitIndicator &GetWaitIndicator() { return m_waitIndicator; }

private:
    CWaitIndicator m_waitIndicator;
};
