#pragma once
// One page of the system options: a controller over the controls of one
// section of the shared form. It reads the stored settings into them, tells
// whether they differ, checks them and writes them back. Pages are made
// parentless and never shown. GUI thread only.
#include <cstdint>

#include <QString>
#include <QWidget>

namespace Ui {
class CSysOptWidget;
}

namespace talvix {
class CSystemConfig;
class CToolbarConfig;
} // namespace talvix

// What a page's save reports; the window zeroes it before each save.
struct SysOptSaveResult
{
    int32_t status;                 // 1 saved, -1 failed, 0 nothing to report
    bool videoPathChanged;
    bool reconnectNeeded;
    bool playPerformanceChanged;
    bool networkPerformanceChanged;
};

namespace Talvix {

class CBaseSysOpt : public QWidget
{
    Q_OBJECT

public:
    CBaseSysOpt(Ui::CSysOptWidget *pForm, QWidget *pOwner) : QWidget(nullptr), m_pForm(pForm), m_pOwner(pOwner) {}

    virtual void InitPage() {}
    // False when the settings are not available.
    virtual bool LoadConfig() = 0;
    virtual bool IsModified() = 0;
    virtual bool SaveConfig(SysOptSaveResult &result) = 0;
    // A page that refuses shows its own hint; nothing is saved then, on
    // any page.
    virtual bool CheckValid() = 0;

    QString GetErrorText() const { return m_strErrorText; }
    // "Save failed." and the error text after it: what a failed save tells.
    static QString FailureText(const QString &strErrorText);
    // What follows "Save failed." when the settings could not be written.
    static QString WriteFailureText();

protected:
    // The settings, or null before the logic layer made them.
    static talvix::CSystemConfig *Settings();
    static talvix::CToolbarConfig *ToolbarSettings();
    // Ends a save whose settings could not be written: status -1 with the
    // reason. Answers false, for SaveConfig to return.
    bool ReportWriteFailure(SysOptSaveResult &result);

    Ui::CSysOptWidget *m_pForm;
    QWidget *m_pOwner; // the parent of every message box a page opens
    QString m_strErrorText;
};

} // namespace Talvix
