#pragma once
// The window the program shows after a successful start until the main
// window is built: the product name as title, the plug-ins loaded, the
// numbers of groups and cameras, and a Quit button. Quitting or closing it
// asks the application to quit.
#include <QString>
#include <QWidget>

namespace Talvix {

class CMainWindowStandIn : public QWidget
{
public:
    explicit CMainWindowStandIn(QWidget *pParent = nullptr);

    // What the window shows, one line each: title, plug-ins, groups, cameras.
    QString Text() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_strText;
};

} // namespace Talvix
