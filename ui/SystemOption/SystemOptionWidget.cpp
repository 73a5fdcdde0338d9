/*
 * Runs the system options window: it builds the form, moves its pages into the section navigator
 * and lets the option pages load, check and save the controls they share through the form. Saving
 * goes through SaveAndPrompt, which turns a page's result into a text; OnSave and OnClose compare
 * those texts to choose the one notice to show. OnDefault restores the stored settings and reloads
 * the pages from them. An application-wide event filter also keeps the risk check box in step with
 * the toolkit's event.
 */
#include "SystemOptionWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>

#include "CfgTopWidget.h"
#include "StartUpLog.h"
#include "SysOptFileSettings.h"
#include "SysOptImage.h"
#include "SysOptPreviewSettings.h"
#include "SysOptSysInfo.h"
#include "SysOptToolbarSettings.h"
#include "SystemConfig.h"
#include "ManagerSeam.h"
#include "ToolbarConfig.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/GUIToolkEvent.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/Log.h"

using namespace Talvix;

namespace {

#define kSource "ui/SystemOption/SystemOptionWidget"

// Doubles as a marker: OnSave and OnClose take a text equal to its translation as "saved, nothing
// more to tell". Whoever builds or compares such a text has to go through tr(kSaved).
const char kSaved[] = QT_TRANSLATE_NOOP("CSystemOptionWidget", "Save successful.");
const char kVideoPathChanged[] =
    QT_TRANSLATE_NOOP("CSystemOptionWidget", "Vedio saving path has changed, it will take effect after restart client.");

// The two lines of a section's description as its rich text.
QString Description(const QString &first, const QString &second)
{
    const QString span = QStringLiteral("<span style=\" font-family:'Arial'; font-size:10pt; font-weight:400; "
                                        "color:#467735;\">%1</span>");
    // The two-argument arg fills %1 and %2 in one pass, so a percent sign with a digit inside the
    // first text is not replaced by the second.
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                          "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
                          "<html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
                          "<body style=\" font-family:'Arial'; font-size:9pt;\">\n"
                          "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;\">%1</p>\n"
                          "<p style=\" margin-top:6px; margin-bottom:6px;\">%2</p>\n</body></html>")
        .arg(span.arg(first + QLatin1Char(' ')), span.arg(second));
}

// Null when there is no manager or it is of another type, so callers must test the result.
talvix::CSystemConfig *Settings()
{
    return dynamic_cast<talvix::CSystemConfig *>(talvix::ManagerSeam::GetSystemConfig());
}

// The caller passes its own location, so the log names the method that caught the exception and
// not this helper.
void LogSaveFailure(const Zezoz::CLocationInfo &where)
{
    Talvix::StartUpError("dbError: local param saving failed.", where);
}

} // namespace

CSystemOptionWidget::CSystemOptionWidget(QWidget *pParent, Qt::WindowFlags flags)
    : QWidget(pParent, flags), m_pFormContainer(new QWidget)
{
    // First of all, because the option pages and the lines below use the form's pointers.
    m_form.setupUi(m_pFormContainer.get());

    m_pSysInfo = new CSysOptSysInfo(&m_form, this);
    m_pImage = new CSysOptImage(&m_form, this);
    // The order here is the order in which pages are loaded, checked and saved, and so decides
    // which page's notice or failure is shown. m_pSysInfo and m_pImage are kept apart as well, for
    // the calls that need their own types.
    m_pages = {m_pSysInfo, new CSysOptPreviewSettings(&m_form, this), m_pImage, new CSysOptFileSettings(&m_form, this),
               new CSysOptToolbarSettings(&m_form, this)};

    m_form.m_pGeneralInfoLabel->setText(Description(tr("Configure general settings of Talvix"),
                                                    tr("(Log expired time, Alarm Window, etc.).")));
    m_form.m_pPreviewInfoLabel->setText(Description(tr("Configure Preview and Playback settings of Talvix"),
                                                    tr("(Capture mode, download files, search record, etc.).")));
    m_form.m_pFileInfoLabel->setText(Description(tr("Configure the saving path for record files, captured images,"),
                                                 tr("remote configuration files, etc.")));
    m_form.m_pToolbarInfoLabel->setText(Description(tr("Configuration Preview and Playback toolbar settings of Talvix"),
                                                    tr("(Show order, search state, etc.).")));
    m_form.m_pImageInfoLabel->setText(
        Description(tr("Configure image settings of Talvix"), tr("(display scale, play performance, etc.).")));

    // Installed on the application, so eventFilter sees the events of all objects in the GUI
    // thread and must stay cheap.
    qApp->installEventFilter(this);

    m_pMainLayout = new QVBoxLayout(this);
    m_pTopWidget = new CCfgTopWidget;
    const struct {
        QWidget *page;
        int width, height;
        const char *title; // null: placed in no section
    } sections[] = {
        {m_form.pageGeneral, 500, 350, QT_TR_NOOP("General")},
        {m_form.pagePreview, 500, 570, QT_TR_NOOP("Preview")},
        {m_form.pageImage, 500, 400, nullptr},
        {m_form.pageFile, 500, 211, QT_TR_NOOP("File")},
        {m_form.pageToolbar, 500, 600, QT_TR_NOOP("Toolbar")},
    };
    for (const auto &s : sections) {
        // removeWidget takes the page out of the stack's layout but leaves it a child of the
        // stack, so it still needs its new place below.
        m_form.m_pStackedWidget->removeWidget(s.page);
        s.page->setFixedSize(s.width, s.height);
        // The stack hides the pages that are not current, and taking one out does not show it
        // again.
        s.page->setVisible(true);
        // The image page has no section of its own. It goes back to the container that is never
        // shown, so its widgets exist without being seen.
        if (s.title != nullptr)
            m_pTopWidget->AddSection(s.page, tr(s.title));
        else
            s.page->setParent(m_pFormContainer.get());
    }

    m_pBottomWidget = new QWidget;
    auto *bottom = new QHBoxLayout(m_pBottomWidget);
    // A layout item may be in one layout only, so the spacer is removed before it is added again.
    // The buttons need no such step: addWidget takes a widget out of its former layout.
    m_form.horizontalLayoutButtons->removeItem(m_form.horizontalSpacer);
    bottom->addItem(m_form.horizontalSpacer);
    bottom->addWidget(m_form.m_pDefaultBtn);
    bottom->addWidget(m_form.m_pSaveBtn);
    m_pBottomWidget->setAttribute(Qt::WA_StyledBackground);
    // The bar's grey, not its buttons': they keep the program's red face.
    m_pBottomWidget->setObjectName(QStringLiteral("m_pBottomWidget"));
    m_pBottomWidget->setStyleSheet(QStringLiteral("QWidget#m_pBottomWidget { background-color: #cdcdcd; }"));
    // Stretch factors of 15 and 1 share the height: of 800 pixels about 750 go to the sections and
    // 50 to the bar, as far as their size limits allow.
    m_pMainLayout->addWidget(m_pTopWidget, 15);
    m_pMainLayout->addWidget(m_pBottomWidget, 1);
    m_pMainLayout->setContentsMargins(0, 10, 0, 0);

    for (CBaseSysOpt *page : m_pages)
        page->LoadConfig();

    connect(m_form.m_pDefaultBtn, &QPushButton::clicked, this, &CSystemOptionWidget::OnDefault);
    connect(m_form.m_pSaveBtn, &QPushButton::clicked, this, &CSystemOptionWidget::OnSave);
}

// The filter goes first so that no event comes in while the pages are being deleted. The pages are
// deleted here in the body, while the form they were given still exists.
CSystemOptionWidget::~CSystemOptionWidget()
{
    qApp->removeEventFilter(this);
    for (CBaseSysOpt *page : m_pages)
        delete page;
}

CCfgLeftTopWidget *CSystemOptionWidget::GetSectionView() const
{
    return m_pTopWidget->GetSectionView();
}

CCfgRightTopWidget *CSystemOptionWidget::GetNavigator() const
{
    return m_pTopWidget->GetNavigator();
}

QGraphicsProxyWidget *CSystemOptionWidget::GetFirstSectionItem() const
{
    return m_pTopWidget->GetFirstSectionItem();
}

void CSystemOptionWidget::SetDisplayScale(int nIndex)
{
    m_pImage->SetDisplayScale(nIndex);
}

void CSystemOptionWidget::SetAutoLogin(bool bEnable)
{
    m_pSysInfo->SetAutoLogin(bEnable);
}

// Overwrites the controls with what the pages load, so changes not yet saved are lost.
void CSystemOptionWidget::Reload()
{
    for (CBaseSysOpt *page : m_pages)
        page->LoadConfig();
}

// Status 1 gives the success text plus a sentence for each flag set, -1 the page's error wrapped
// by FailureText, and any other status an empty text. With status 1 and reconnectNeeded alone, the
// text is "Save successful." followed by the sentence on reconnecting, and so no longer equals
// tr(kSaved).
QString CSystemOptionWidget::SaveAndPrompt(CBaseSysOpt *pPage)
{
    SysOptSaveResult result = {};
    // An exception from a page stops here: it is logged and answered with an empty text, so the
    // caller's loop goes on.
    try {
        pPage->SaveConfig(result);
    } catch (...) {
        LogSaveFailure(ZEZOZ_LOCATION(kSource, "QString CSystemOptionWidget::SaveAndPrompt(Talvix::CBaseSysOpt *)"));
        return QString();
    }
    if (result.status == 1) {
        QString text = tr(kSaved);
        if (result.videoPathChanged)
            text += tr(kVideoPathChanged);
        if (result.reconnectNeeded)
            text += tr("It will take effect after reconnecting.");
        if (result.playPerformanceChanged)
            text += tr("The play performance modified, please replay the videos.");
        if (result.networkPerformanceChanged)
            text += tr("The network performance modified, please re-preview.");
        return text;
    }
    if (result.status == -1)
        return CBaseSysOpt::FailureText(pPage->GetErrorText());
    return QString();
}

void CSystemOptionWidget::ShowNotice(const QString &strText)
{
    if (IsFailureText(strText))
        ViewBroker::CInformationMgr::ShowFailureAndAddEvent(strText, this);
    else
        ViewBroker::CInformationMgr::ShowInfoAtRightBottomANDAddEvent(strText, this);
}

// Builds the failure text with "(.*)" in place of the reason and matches the whole string against
// it, so any reason fits. This ties it to the wording of FailureText in the current language.
bool CSystemOptionWidget::IsFailureText(const QString &strText)
{
    // The dot has to match line breaks too, or a reason of several lines would not be recognised.
    const QRegularExpression failure(QRegularExpression::anchoredPattern(CBaseSysOpt::FailureText(tr("(.*)"))),
                                     QRegularExpression::DotMatchesEverythingOption);
    return failure.match(strText).hasMatch();
}

void CSystemOptionWidget::OnSave()
{
    // All pages are checked before any is saved, so a refused value leaves everything unwritten.
    // The first page to refuse ends the check.
    for (CBaseSysOpt *page : m_pages)
        if (!page->CheckValid())
            return;
    QString notice = tr(kSaved);
    // Stops at the first failure; the pages before it stay saved. Otherwise a later special text
    // replaces an earlier one: if the second and the fourth page each return one, the fourth's is
    // shown.
    for (CBaseSysOpt *page : m_pages) {
        const QString text = SaveAndPrompt(page);
        if (IsFailureText(text)) {
            ShowNotice(text);
            return;
        }
        if (text != tr(kSaved))
            notice = text;
    }
    ShowNotice(notice);
}

bool CSystemOptionWidget::OnClose()
{
    bool modified = false;
    // IsModified stands on the left of || so that it is called for every page, even once one has
    // reported a change.
    for (CBaseSysOpt *page : m_pages)
        modified = page->IsModified() || modified;
    if (!modified)
        return true;
    // Any answer but 1 lets the operator leave without saving.
    if (Widgetry::CWarningDlg::CheckMessageInfo(tr("Information"), tr("Do you want to save the modified system settings?"),
                                                this, QString()) != 1)
        return true;
    bool valid = true;
    // Unlike OnSave, this asks every page even after one has refused: CheckValid stands before &&.
    for (CBaseSysOpt *page : m_pages)
        valid = page->CheckValid() && valid;
    if (!valid)
        return false;
    // Every page is saved; a failure is what the notice tells, and the
    // operator stays with the values that were not written.
    QString notice = tr(kSaved);
    bool failed = false;
    for (CBaseSysOpt *page : m_pages) {
        const QString text = SaveAndPrompt(page);
        // After a failure the remaining pages are still saved, but their texts are passed over, so
        // the first failure stays the notice.
        if (failed || text == tr(kSaved))
            continue;
        notice = text;
        failed = IsFailureText(text);
    }
    ShowNotice(notice);
    return !failed;
}

void CSystemOptionWidget::OnDefault()
{
    if (Widgetry::CWarningDlg::CheckMessageInfo(tr("Information"), tr("Do you want to recover default system settings?"),
                                                this, QString()) != 1)
        return;
    try {
        talvix::CSystemConfig *settings = Settings();
        // Read before the restore, to be compared with the path afterwards. Without settings both
        // are empty strings and no path message appears.
        const std::string before = settings != nullptr ? settings->GetVideoSavedPath() : std::string();
        bool written = settings == nullptr || settings->TryRestoreDefault();
        // TryRestoreDefault stands before && so that the toolbar is restored even when the
        // settings could not be written.
        if (auto *toolbar = dynamic_cast<talvix::CToolbarConfig *>(talvix::ManagerSeam::GetToolbarConfig()))
            written = toolbar->TryRestoreDefault() && written;
        // Runs whether or not the restores above succeeded.
        Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->SaveConfigXml(10, QStringLiteral("80"),
                                                                                             false);
        const std::string after = settings != nullptr ? settings->GetVideoSavedPath() : std::string();
        // The pages show what is stored, restored or not.
        Reload();
        if (!written)
            ShowNotice(CBaseSysOpt::FailureText(CBaseSysOpt::WriteFailureText()));
        if (after != before)
            Widgetry::CWarningDlg::ShowMessageInfo(tr("Information"), tr(kVideoPathChanged));
    } catch (...) {
        LogSaveFailure(ZEZOZ_LOCATION(kSource, "void CSystemOptionWidget::OnDefault(void)"));
    }
}

bool CSystemOptionWidget::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // The type is compared first because the dynamic_cast would be costly for each event of the
    // application.
    if (pEvent->type() == Widgetry::CGUIToolkEvent::kType) {
        // Only the toolkit's own event: others of that type pass untouched.
        if (const auto *toolkit = dynamic_cast<const Widgetry::CGUIToolkEvent *>(pEvent)) {
            // The value runs opposite to the check box: 0 checks it, 1 clears it, and other values
            // leave it as it is.
            if (toolkit->GetValue() == 0)
                m_form.m_pChkPromoteRisk->setChecked(true);
            else if (toolkit->GetValue() == 1)
                m_form.m_pChkPromoteRisk->setChecked(false);
        }
    }
    // The base class answers false, so the event still reaches its receiver.
    return QWidget::eventFilter(pWatched, pEvent);
}

// The listed keys end here: the event stays accepted and does not travel on to the parent widget.
// Other keys go to QWidget, which ignores those it does not use, so the parent can have them.
void CSystemOptionWidget::keyPressEvent(QKeyEvent *pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return;
    default:
        QWidget::keyPressEvent(pEvent);
    }
}
