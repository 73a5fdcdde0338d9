#pragma once
// The program's own module entries: "SystemOption" runs the system options
// window, "EditFunction" the "Edit Function" dialog ("ControlPanel" is in
// ControlPanel.h). Made by the view registry's built-in registration and
// deleted by its release.
#include <functional>

#include <QCoreApplication>
#include <QDialog>

#include "AbstractWidget.h"

namespace Talvix {

// What a built-in entry says about itself: its key, the texts to translate
// (in the entry's own context) and its panel, navigation and menu pictures.
struct BuiltInEntryTexts
{
    const char *context;
    const char *name;
    const char *title; // also the navigation and menu text
    const char *description; // null: none
    const char *panelIcon;   // null: none
    const char *navigateIcon;
    const char *menuIcon;
};

// The members every built-in entry answers alike: no widget, enabled, never
// busy, nothing to do on the life-cycle calls.
template <class Base>
class CBuiltInEntry : public Base
{
public:
    explicit CBuiltInEntry(const BuiltInEntryTexts &texts) : m_texts(texts) {}

    QString GetName() override { return QString::fromLatin1(m_texts.name); }
    QString GetTitle() override { return QCoreApplication::translate(m_texts.context, m_texts.title); }
    QString GetDescription() override
    {
        return m_texts.description != nullptr ? QCoreApplication::translate(m_texts.context, m_texts.description)
                                              : QString();
    }
    QPixmap GetPanelIcon() override { return Picture(m_texts.panelIcon); }
    QString GetNavigateText() override { return GetTitle(); }
    QPixmap GetNavigateIcon() override { return Picture(m_texts.navigateIcon); }
    QString GetMenuText() override { return GetTitle(); }
    QPixmap GetMenuIcon() override { return Picture(m_texts.menuIcon); }
    QWidget *GetWidget() override { return nullptr; }
    void Init() override {}
    bool IsEnabled() override { return true; }
    void OnDetached() override {}
    void RunStartupAction() override {}
    bool IsBusy() override { return false; }
    void StopWork() override {}
    QString GetBusyMessage() override { return QString(); }
    void Uninit() override {}

private:
    static QPixmap Picture(const char *path) { return path != nullptr ? QPixmap(QString::fromLatin1(path)) : QPixmap(); }
    BuiltInEntryTexts m_texts;
};

class CSystemOptionInterface : public CBuiltInEntry<CAbstractDialog>
{
public:
    CSystemOptionInterface();
    // Starts the daily device clock synchronisation when the settings
    // enable automatic time synchronisation.
    void RunStartupAction() override;
    // The system options window, modally on the parent.
    void Exec(QWidget *pParent) override;
};

// The "Edit Function" dialog (it has no content of its own yet).
class CEditFunctionWidget : public QDialog
{
    Q_OBJECT

public:
    explicit CEditFunctionWidget(QWidget *pParent);
};

class CEditFunctionInterface : public CBuiltInEntry<CAbstractDialog>
{
public:
    CEditFunctionInterface();
    void Exec(QWidget *pParent) override;
};

} // namespace Talvix
