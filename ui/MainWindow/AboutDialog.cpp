/*
 * Builds the About form in code, fills it once in the constructor and then reacts to clicks and
 * keys on the contact labels. setupUi creates the widgets with default texts, which the
 * constructor partly replaces with translations, resource figures and version data. The language
 * and version type then decide which contact rows show and how large the dialog is. Mouse and
 * keyboard both end in OpenContact. The resource figures are read at construction only, so an open
 * dialog doesn't follow later changes.
 */
#include "AboutDialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "ClientPropertyMgr.h"
#include "DeviceManagerInterface.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkUtils.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/FocusEdge.h"
#include "widgetry/KeyRules.h"
#include "widgetry/PushButton.h"
#include "widgetry/TargetPath.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

// Our own contact details: placeholders of the documentation ranges.
const char kSupportMail[] = "support@example.com";
// Used both for the link text in the form and for the address OpenContact opens, so the two can't
// drift apart.
const char kHomePage[] = "https://www.example.com";
const char kTelephone[] = "+1 555 0100";

// Creates a label as a child of pForm and adds it to pLayout. The object name equals the member's
// name, so style sheets and lookups by name can find it.
QLabel *Label(QWidget *pForm, const char *name, const QString &strText, QLayout *pLayout)
{
    auto *label = new QLabel(strText, pForm);
    label->setObjectName(QLatin1String(name));
    label->setMaximumHeight(24);
    pLayout->addWidget(label);
    return label;
}

// Adds the new row to the column before anything is put in it, so the column owns the layout and
// the caller just fills it. nIndent is the blank width at the left: 30 for section headings, 47
// for the details under them.
QHBoxLayout *Row(QVBoxLayout *pColumn, int nIndent)
{
    auto *row = new QHBoxLayout;
    row->addSpacing(nIndent);
    pColumn->addLayout(row);
    return row;
}

} // namespace

// Must run before any other use of the struct, whose pointers have no value until then. Rows are
// appended from top to bottom, so the order of the blocks is the order on screen; the row variable
// is reused for each of them.
void AboutDialogClass::setupUi(QWidget *pForm)
{
    // A name the caller has already given is kept.
    if (pForm->objectName().isEmpty())
        pForm->setObjectName(QStringLiteral("AboutDialogClass"));
    pForm->resize(489, 536);
    auto *outer = new QVBoxLayout(pForm);
    outer->setObjectName(QStringLiteral("verticalLayout_3"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *widget = new QWidget(pForm);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setStyleSheet(QStringLiteral("background-color: rgb(250, 250, 250);"));
    outer->addWidget(widget);
    auto *rows = new QVBoxLayout(widget);
    rows->setObjectName(QStringLiteral("verticalLayout_7"));
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout *row = Row(rows, 30);
    m_abloutLabel = Label(widget, "m_abloutLabel", QStringLiteral("about"), row);
    row->addStretch();

    row = Row(rows, 47);
    // Captions and values are two separate columns, matched only by position: the nth caption
    // belongs to the nth value. A new entry must be added at the same place in both, and hidden in
    // both, or the pairs shift against each other.
    auto *captions = new QVBoxLayout;
    auto *values = new QVBoxLayout;
    row->addLayout(captions);
    row->addLayout(values);
    row->addStretch();
    // Room between the captions and their values.
    values->setContentsMargins(8, 0, 0, 0);
    label_5 = Label(widget, "label_5", QStringLiteral("Name:"), captions);
    label_7 = Label(widget, "label_7", QStringLiteral("Version:"), captions);
    m_pTelLabel = Label(widget, "m_pTelLabel", QStringLiteral("Tel:"), captions);
    m_pEmailLabel = Label(widget, "m_pEmailLabel", QStringLiteral("Email:"), captions);
    m_pHomePageLabel = Label(widget, "m_pHomePageLabel", QStringLiteral("Home Page:"), captions);
    m_pNameLabel = Label(widget, "m_pNameLabel", QString(), values);
    m_pNameLabel->setMinimumWidth(200);
    m_pLabelVersion = Label(widget, "m_pLabelVersion", QStringLiteral("v1.0.0"), values);
    m_pTelContent = Label(widget, "m_pTelContent", QString::fromLatin1(kTelephone), values);
    // One arg call fills both %1 places, the link target and the visible text.
    m_pEmailContent = Label(widget, "m_pEmailContent",
                            QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(QLatin1String(kSupportMail)), values);
    m_pHomePageContent = Label(widget, "m_pHomePageContent",
                               QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(kHomePage)), values);
    for (QLabel *contact : {m_pTelContent, m_pEmailContent, m_pHomePageContent}) {
        contact->setOpenExternalLinks(true);
        // 7 is 1 + 2 + 4 in Qt's flags: text selectable by mouse and by keyboard, links usable by
        // mouse. The flag for links by keyboard, 8, is left out; the dialog handles keys on the
        // two link labels itself.
        contact->setTextInteractionFlags(Qt::TextInteractionFlags(7));
    }

    row = Row(rows, 30);
    m_ResourcesLabel = Label(widget, "m_ResourcesLabel", QStringLiteral("Resources Overview"), row);
    row->addStretch();

    row = Row(rows, 47);
    // Three columns matched by position again: name, figures, and the legend that explains them.
    auto *names = new QVBoxLayout;
    auto *numbers = new QVBoxLayout;
    auto *used = new QVBoxLayout;
    row->addLayout(names);
    row->addLayout(numbers);
    row->addLayout(used);
    row->addStretch();
    numbers->setContentsMargins(8, 0, 0, 0);
    used->setContentsMargins(8, 0, 0, 0);
    m_EncodingLabel = Label(widget, "m_EncodingLabel", QStringLiteral("Encoding Device"), names);
    m_ChanneLabel = Label(widget, "m_ChanneLabel", QStringLiteral("Channel"), names);
    m_EncodingNumLabel = Label(widget, "m_EncodingNumLabel", QStringLiteral("TextLabel"), numbers);
    m_ChannelNumLabel = Label(widget, "m_ChannelNumLabel", QStringLiteral("TextLabel"), numbers);
    m_UsedLabel = Label(widget, "m_UsedLabel", QStringLiteral("(Used/Total)"), used);
    m_UsedLabelChennel = Label(widget, "m_UsedLabelChennel", QStringLiteral("(Used/Total)"), used);

    row = Row(rows, 30);
    m_pRightsLabel = Label(widget, "m_pRightsLabel", QString(), row);
    row->addStretch();

    row = Row(rows, 0);
    row->addStretch();
    m_pOkBtn = new Widgetry::CPushButton(widget);
    m_pOkBtn->setObjectName(QStringLiteral("m_pOkBtn"));
    m_pOkBtn->setText(QStringLiteral("OK"));
    m_pOkBtn->setFixedWidth(80);
    // The panel's own style sheet leaves the button to the toolkit's style,
    // whose focus is a pale tint: it shows the focus by the program's edge.
    Widgetry::CFocusEdge::Attach(m_pOkBtn);
    row->addWidget(m_pOkBtn);
    // Clear of the dialog's edges.
    row->setContentsMargins(0, 0, 12, 12);
}

CAboutDialog::CAboutDialog(QWidget *pParent) : Widgetry::CBaseDialog(pParent)
{
    // Comes first, because everything below works on the labels it creates.
    ui.setupUi(GetSetUpUiWidget());
    SetTitle(tr("About"));
    SetCloseBtnVisible(true);
    // Routes mouse releases on the two link labels through eventFilter.
    ui.m_pEmailContent->installEventFilter(this);
    ui.m_pHomePageContent->installEventFilter(this);
    // Space or Return opens them as a click does.
    for (QLabel *contact : {ui.m_pEmailContent, ui.m_pHomePageContent})
        Widgetry::ClickByKeys(contact, [this, contact] { OpenContact(contact); });

    ui.m_abloutLabel->setText(tr("about") + QStringLiteral(":"));
    ui.m_ResourcesLabel->setText(tr("Resources Overview") + QStringLiteral(":"));
    ui.m_EncodingLabel->setText(tr("Encoding Device") + QStringLiteral(":"));
    ui.m_ChanneLabel->setText(tr("Channel") + QStringLiteral(":"));
    const QString usedTotal =
        QStringLiteral("( ") + tr("Used") + QStringLiteral(" / ") + tr("Total") + QStringLiteral(" )");
    ui.m_UsedLabel->setText(usedTotal);
    ui.m_UsedLabelChennel->setText(usedTotal);

    ShowResourceCounts();
    ShowContactRows();
    connect(ui.m_pOkBtn, &QPushButton::clicked, this, &QDialog::accept);
    ui.m_pNameLabel->setText(GetWindowTitle());

    int year = 0;
    const QString digits = BuildDateDigits(QStringLiteral(__DATE__), &year);
    ui.m_pRightsLabel->setText(tr("Copyright %1 the TalvixRuda developers. All rights reserved.").arg(year));
    ui.m_pLabelVersion->setText(QStringLiteral("V1.0.0.4") + QStringLiteral(" build") + digits);

    // A custom value 5 replaces the whole version text, build digits included. The test is for
    // null, so a value that is present but empty still replaces it.
    ViewBroker::CCustomConfigMgr *values = Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance();
    const QVariant version = values->GetCustomValue(5);
    if (!version.isNull())
        ui.m_pLabelVersion->setText(Widgetry::ConvertToUnicode(version.toByteArray().toStdString()));
    // Custom value 3 (a picture) is read and not shown.
    (void)values->GetCustomValue(3);
}

// Reads fixed positions of the compiler's "Mmm dd yyyy" text: the last four characters are the
// year, the two from index 4 the day. The month is looked up by its English abbreviation.
QString CAboutDialog::BuildDateDigits(const QString &strCompilerDate, int *pYear)
{
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int year = strCompilerDate.right(4).toInt();
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (strCompilerDate.contains(QLatin1String(kMonths[i]))) {
            month = i + 1;
            break;
        }
    }
    // The compiler pads a one-digit day with a space: " 5" is trimmed to 5, then padded below to
    // "05".
    const int day = strCompilerDate.mid(4, 2).trimmed().toInt();
    if (pYear != nullptr)
        *pYear = year;
    return QStringLiteral("%1%2%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

void CAboutDialog::ShowResourceCounts()
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    talvix::IAbstractDeviceManager *manager = controller != nullptr ? controller->GetZoduDeviceManager() : nullptr;
    if (manager == nullptr) {
        ui.m_EncodingNumLabel->setText(QStringLiteral("0 / 256"));
        return;
    }
    int used = 0;
    std::vector<unsigned int> figures;
    manager->GetUsedEncodingDeviceCount(used);
    manager->GetResourceFigures(figures);
    // Reads a figure missing from a short list as 0 instead of going past its end.
    auto figure = [&](size_t i) { return i < figures.size() ? figures[i] : 0u; };
    // With used = 3 and figures[2] = 256 the label reads "3 / 256". The channel label takes both
    // its numbers from the list, at 4 and 5.
    ui.m_EncodingNumLabel->setText(QStringLiteral("%1 / %2").arg(used).arg(figure(2)));
    ui.m_ChannelNumLabel->setText(QStringLiteral("%1 / %2").arg(figure(4)).arg(figure(5)));
}

// Three outcomes. Version type 1 hides all contact rows and the rights text, at 420 x 310.
// Otherwise language type 1 shows everything, at 430 x 400, and any other language shows the home
// page and rights without telephone and mail, at 420 x 360. A row added here needs these sizes
// adjusted too.
void CAboutDialog::ShowContactRows()
{
    const int version = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetVersionType();
    const int language = CClientPropertyMgr::Instance()->GetLanguageType();
    const bool oem = version == 1;
    const bool all = !oem && language == 1;
    for (QLabel *label : {ui.m_pTelLabel, ui.m_pTelContent, ui.m_pEmailLabel, ui.m_pEmailContent})
        label->setVisible(all);
    for (QLabel *label : {ui.m_pHomePageLabel, ui.m_pHomePageContent, ui.m_pRightsLabel})
        label->setVisible(!oem);
    if (oem)
        resize(420, 310);
    else if (all)
        resize(430, 400);
    else
        resize(420, 360);
}

// A release anywhere on a link label opens the contact, not just one on the link text.
bool CAboutDialog::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::MouseButtonRelease &&
        (pWatched == ui.m_pEmailContent || pWatched == ui.m_pHomePageContent)) {
        OpenContact(pWatched);
        // The cast holds because the test above let only the two labels through.
        static_cast<QWidget *>(pWatched)->clearFocus();
        // Swallowing the release keeps the label from also following its own link, which would
        // open the contact twice.
        return true;
    }
    return Widgetry::CBaseDialog::eventFilter(pWatched, pEvent);
}

// Shared by the mouse and key paths; an object other than the two labels does nothing.
void CAboutDialog::OpenContact(QObject *pContact)
{
    if (pContact == ui.m_pEmailContent)
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QLatin1String(kSupportMail)));
    else if (pContact == ui.m_pHomePageContent)
        QDesktopServices::openUrl(QUrl(QLatin1String(kHomePage)));
}

// m_bLogLevel starts true, so the first call sets level 0 and the second level 3. Both SDK
// libraries are switched together, each with its own folder.
void CAboutDialog::OnDoubleClickedAboutLogo()
{
    m_bLogLevel = !m_bLogLevel;
    const int level = m_bLogLevel ? 3 : 0;
    // Held in locals so that the bytes behind constData() live through the calls below.
    const QByteArray sdk = Widgetry::GetTargetPathFile(QStringLiteral("log/devlinksdk/")).toLocal8Bit();
    const QByteArray utils = Widgetry::GetTargetPathFile(QStringLiteral("log/devlinkutils/")).toLocal8Bit();
    DLK_SetLogToFile(level, sdk.constData(), 1);
    DLKU_SetLogToFile(level, utils.constData(), 1);
}

} // namespace Talvix
