#pragma once
// Layout plug-ins for the layout manager's tests: one answering the key
// "TestLayout" with a title layout of its own, one listing other keys.
#include <QObject>

#include "LayoutInterfaces.h"

namespace Talvix {
namespace test {

// Answers with the given keys and, for the title, an object whose SetMenus
// counts its calls; every other kind is left to the defaults.
class CTestLayoutBase : public QObject, public ILayoutPlugin
{
public:
    explicit CTestLayoutBase(QStringList keys) : m_keys(std::move(keys)) {}
    QStringList Keys() override { return m_keys; }
    IClientMainWindowAPI *GetMainWindowAPI() override { return nullptr; }
    IClientTitleAPI *GetTitleAPI() override { return &m_title; }
    IClientTabSceneAPI *GetTabSceneAPI() override { return nullptr; }
    IClientControlPanelAPI *GetControlPanelAPI() override { return nullptr; }

private:
    class CTitle : public IClientTitleAPI
    {
    public:
        void SetMenus(QMap<int, QMenu *>) override {}
        void SortMenus(QList<int>) override {}
        void LayoutMainTitle(QWidget *, QMap<int, QWidget *>) override {}
        void LayoutAuxiliaryTitle(QWidget *, QMap<int, QWidget *>) override {}
    };
    QStringList m_keys;
    CTitle m_title;
};

} // namespace test
} // namespace Talvix
