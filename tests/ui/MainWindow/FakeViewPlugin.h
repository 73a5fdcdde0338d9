/*
 * Lets the shell's whole plug-in path run in one process without a real plug-in. CFakeAppPlugin
 * holds its CFakeProvider by value and the provider owns the views it makes, so a view pointer
 * handed out is good only while the plug-in object lives. One log reference passes from plug-in to
 * provider to view, which puts the calls of different objects into a single sequence; the log must
 * therefore outlive them. Public fields set the answers before a call and can be read back after
 * it.
 */
#pragma once
// In-process application plug-ins for the shell's tests: views whose
// answers a test sets (widget or none, enabled, busy) and a provider that
// hands them out by name, every call written to one shared log as
// "<view or plug-in>.<operation>".
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "AbstractWidget.h"
#include "PluginInterface.h"
#include "PluginViewProvider.h"

namespace Talvix {
namespace test {

using CallLog = std::vector<std::string>;

// Note logs the lifecycle calls, while the getters, IsEnabled and IsBusy leave no trace, so extra
// queries do not disturb an expected log.
class CFakeView : public CAbstractDialog
{
public:
    CFakeView(CallLog &log, QString name, bool withWidget = true)
        : name(std::move(name)), withWidget(withWidget), m_log(log)
    {
    }
    // A parent may have deleted the widget already; the QPointer is then null and the delete does
    // nothing.
    ~CFakeView() override { delete widget.data(); }

    QString GetName() override { return name; }
    QString GetTitle() override { return name; }
    QString GetDescription() override { return QString(); }
    QPixmap GetPanelIcon() override { return QPixmap(); }
    QString GetNavigateText() override { return name; }
    QPixmap GetNavigateIcon() override { return QPixmap(); }
    QString GetMenuText() override { return name; }
    QPixmap GetMenuIcon() override { return QPixmap(); }
    QWidget *GetWidget() override
    {
        // Made on the first call, and again if it was destroyed since, so two calls in a row give
        // the same pointer. With withWidget false the answer stays null.
        if (withWidget && widget.isNull()) {
            widget = new QWidget;
            widget->setObjectName(name);
        }
        return withWidget ? widget.data() : nullptr;
    }
    void Init() override { Note("Init"); }
    bool IsEnabled() override { return enabled; }
    void OnDetached() override { Note("OnDetached"); }
    void RunStartupAction() override { Note("RunStartupAction"); }
    bool IsBusy() override { return busy; }
    void StopWork() override
    {
        Note("StopWork");
        busy = false;
    }
    QString GetBusyMessage() override { return QStringLiteral("%1 records. ").arg(name); }
    void Uninit() override { Note("Uninit"); }
    void Exec(QWidget *pParent) override
    {
        Note("Exec");
        execParent = pParent;
    }

    QString name;
    bool withWidget;
    bool enabled = true;
    bool busy = false;
    QWidget *execParent = nullptr;
    QPointer<QWidget> widget;

private:
    void Note(const char *operation) { m_log.push_back(name.toStdString() + "." + operation); }
    CallLog &m_log;
};

// A module entry that is no dialog.
class CFakePageView : public talvix::IAbstractWidget
{
public:
    // Calls pass through an inner view and are logged under this page's name; RunStartupAction and
    // StopWork log nothing here.
    CFakePageView(CallLog &log, QString name) : m_view(log, std::move(name)) {}
    QString GetName() override { return m_view.GetName(); }
    QString GetTitle() override { return m_view.GetTitle(); }
    QString GetDescription() override { return QString(); }
    QPixmap GetPanelIcon() override { return QPixmap(); }
    QString GetNavigateText() override { return QString(); }
    QPixmap GetNavigateIcon() override { return QPixmap(); }
    QString GetMenuText() override { return QString(); }
    QPixmap GetMenuIcon() override { return QPixmap(); }
    QWidget *GetWidget() override { return m_view.GetWidget(); }
    void Init() override { m_view.Init(); }
    bool IsEnabled() override { return true; }
    void OnDetached() override { m_view.OnDetached(); }
    void RunStartupAction() override {}
    bool IsBusy() override { return false; }
    void StopWork() override {}
    QString GetBusyMessage() override { return QString(); }
    void Uninit() override { m_view.Uninit(); }

private:
    CFakeView m_view;
};

class CFakeProvider : public talvix::IPluginViewProvider
{
public:
    CFakeProvider(CallLog &log, std::string plugin) : m_log(log), m_plugin(std::move(plugin)) {}

    talvix::IAbstractWidget *GetMainView() override
    {
        Note("GetMainView");
        return mainView;
    }
    // Views by name; an empty name hands out the next of furtherNames.
    talvix::IAbstractWidget *CreateView(const std::string &strName) override
    {
        // Logged before the early returns and with the name as asked: an empty one appears as
        // CreateView() and not as the further name it turns into.
        Note("CreateView(" + strName + ")");
        std::string name = strName;
        if (name.empty()) {
            if (furtherNames.empty())
                return nullptr;
            // The name leaves the list even when creates is false. With furtherNames {A, B}, two
            // calls with an empty name ask for A and then B, and a third returns null.
            name = furtherNames.front();
            furtherNames.erase(furtherNames.begin());
        }
        if (!creates)
            return nullptr;
        // A name seen before gives the view made for it then, and onCreate does not run again.
        auto &view = views[name];
        if (!view) {
            view = std::make_unique<CFakeView>(m_log, QString::fromStdString(name));
            if (onCreate)
                onCreate(*view);
        }
        return view.get();
    }
    QString GetScreenMenuText() override { return screenMenuText; }
    QPixmap GetScreenMenuIcon() override { return screenMenuIcon; }
    void OnWindowsRestored() override { Note("OnWindowsRestored"); }
    void SaveState() override { Note("SaveState"); }

    // The count check keeps operator[] from adding an empty entry for a name that was never
    // created.
    CFakeView *View(const std::string &name) { return views.count(name) ? views[name].get() : nullptr; }

    talvix::IAbstractWidget *mainView = nullptr;
    std::vector<std::string> furtherNames;
    bool creates = true;
    std::function<void(CFakeView &)> onCreate; // sets up each view made
    QString screenMenuText;
    QPixmap screenMenuIcon;
    std::map<std::string, std::unique_ptr<CFakeView>> views;

private:
    void Note(const std::string &operation) { m_log.push_back(m_plugin + "." + operation); }
    CallLog &m_log;
    std::string m_plugin;
};

class CFakeAppPlugin : public talvix::IClientAppPluginAPI
{
public:
    // Members are initialised in the order of their declaration, provider before m_name, so the
    // name is copied for the provider before it is moved from. Swapping the two declarations would
    // hand the provider a moved-from string.
    CFakeAppPlugin(CallLog &log, std::string name, bool withProvider = true)
        : provider(log, name), m_name(std::move(name)), m_withProvider(withProvider)
    {
    }

    std::string GetPluginName() override { return m_name; }
    void SetGroupManager(talvix::IGroupManager *) override {}
    void SetSystemManager(talvix::ISystemManager *) override {}
    void SetLocalDataManager(talvix::ILocalDataManager *) override {}
    void SetViewManager(talvix::IViewManager *) override {}
    void SetDeviceManager(talvix::IAbstractDeviceManager *) override {}
    void SetUpgradeServerManager(talvix::IAbstractUpgradeServerManager *) override {}
    talvix::IAbstractDBOperation *GetDBOperation() override { return nullptr; }
    bool Init() override { return true; }
    void Uninit() override {}
    void Start() override {}
    void Stop() override {}
    talvix::IPluginViewProvider *GetViewProvider() override { return m_withProvider ? &provider : nullptr; }

    CFakeProvider provider;

private:
    std::string m_name;
    bool m_withProvider;
};

} // namespace test
} // namespace Talvix
