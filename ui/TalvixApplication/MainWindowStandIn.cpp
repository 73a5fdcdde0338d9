/*
 * Builds a summary of the start in its constructor: it reads the plug-in names and the group and
 * camera counts once, shows them as labels and keeps the same lines for Text(). Later changes in
 * the managers do not show. The button and a close event both go through PostQuit(), which leaves
 * the quit to the event loop.
 */
#include "MainWindowStandIn.h"

#include <string>
#include <vector>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "GroupManager.h"
#include "PluginManager.h"
#include "TALVIXString.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

// Queued, so that quit() runs from the event loop after the click or close handler has returned,
// not inside it.
void PostQuit()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

// Manager plug-ins come before app plug-ins in the list.
QString LoadedPlugins()
{
    talvix::CPluginManager *manager = Zezoz::CSingleton<talvix::CPluginManager>::Instance();
    QStringList names;
    std::vector<talvix::IClientManagerPluginAPI *> managers;
    manager->GetManagerPlugins(managers);
    for (talvix::IClientManagerPluginAPI *plugin : managers)
        names << QString::fromStdString(plugin->GetPluginName());
    std::vector<talvix::IClientAppPluginAPI *> apps;
    std::vector<talvix::PluginAppParam> params;
    manager->GetAppPlugins(apps, params);
    for (talvix::IClientAppPluginAPI *plugin : apps)
        names << QString::fromStdString(plugin->GetPluginName());
    return names.isEmpty() ? QCoreApplication::translate("Talvix::CMainWindowStandIn", "none")
                           : names.join(QStringLiteral(", "));
}

} // namespace

CMainWindowStandIn::CMainWindowStandIn(QWidget *pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("MainWindowStandIn"));
    setWindowTitle(CTALVIXString::GetProductName());
    talvix::CGroupManager *groups = Zezoz::CSingleton<talvix::CGroupManager>::Instance();
    // The class has no Q_OBJECT, so tr() would look in the base class's context; the context is
    // named by hand instead. The order counts: lines[0] becomes the bold title, the rest plain
    // labels.
    const QStringList lines = {
        windowTitle(),
        QCoreApplication::translate("Talvix::CMainWindowStandIn", "Plug-ins loaded: %1").arg(LoadedPlugins()),
        QCoreApplication::translate("Talvix::CMainWindowStandIn", "Groups: %1").arg(groups->GetGroupCount()),
        QCoreApplication::translate("Talvix::CMainWindowStandIn", "Cameras: %1").arg(groups->GetCameraCount()),
    };
    m_strText = lines.join(QLatin1Char('\n'));

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(lines[0], this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.5);
    title->setFont(font);
    layout->addWidget(title);
    for (int i = 1; i < lines.size(); ++i)
        layout->addWidget(new QLabel(lines[i], this));
    auto *quit = new QPushButton(QCoreApplication::translate("Talvix::CMainWindowStandIn", "Quit"), this);
    quit->setObjectName(QStringLiteral("QuitButton"));
    layout->addWidget(quit);
    connect(quit, &QPushButton::clicked, this, &PostQuit);
    resize(480, 260);
    // Centres the window in the area the desktop leaves free: with 1920 x 1040 from (0, 0) the
    // centres are (959, 519) and (239, 129), so it moves to (720, 390). Without a screen the
    // position is left alone.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString CMainWindowStandIn::Text() const
{
    return m_strText;
}

void CMainWindowStandIn::closeEvent(QCloseEvent *event)
{
    PostQuit();
    event->accept();
}

} // namespace Talvix
