#pragma once
// The system options window: the "system" half of the device and system
// management page. One form holds every control; four titled sections of it
// scroll in the section navigator, and five option pages load, check and
// save them. The window gathers what the pages report into one notice.
// GUI thread only.
#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

#include "BaseSysOpt.h"
#include "SysOptWidgetForm.h"

class QGraphicsProxyWidget;
class QVBoxLayout;

namespace Talvix {
class CCfgLeftTopWidget;
class CCfgRightTopWidget;
class CCfgTopWidget;
class CSysOptImage;
class CSysOptSysInfo;
} // namespace Talvix

class CSystemOptionWidget : public QWidget
{
    Q_OBJECT

public:
    CSystemOptionWidget(QWidget *pParent, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CSystemOptionWidget() override;

    void SetDisplayScale(int nIndex);
    void SetAutoLogin(bool bEnable);
    Talvix::CCfgLeftTopWidget *GetSectionView() const;
    Talvix::CCfgRightTopWidget *GetNavigator() const;
    QGraphicsProxyWidget *GetFirstSectionItem() const;
    // Saves one page; its notice text (empty when it has nothing to say).
    QString SaveAndPrompt(Talvix::CBaseSysOpt *pPage);

    // The form and the pages, for those that drive the window.
    Ui::CSysOptWidget &GetForm() { return m_form; }
    const std::vector<Talvix::CBaseSysOpt *> &GetPages() const { return m_pages; }

public slots:
    void OnDefault();
    void OnSave();
    // True lets the management page leave the system page: false while a
    // page refuses its values or they could not be written.
    bool OnClose();
    void Reload();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    void ShowNotice(const QString &strText);
    // Whether a page's result text tells of a failure.
    static bool IsFailureText(const QString &strText);

    Ui::CSysOptWidget m_form;
    std::unique_ptr<QWidget> m_pFormContainer; // never shown
    std::vector<Talvix::CBaseSysOpt *> m_pages;
    Talvix::CSysOptImage *m_pImage = nullptr;
    Talvix::CSysOptSysInfo *m_pSysInfo = nullptr;
    QVBoxLayout *m_pMainLayout = nullptr;
    Talvix::CCfgTopWidget *m_pTopWidget = nullptr;
    QWidget *m_pBottomWidget = nullptr;
};
