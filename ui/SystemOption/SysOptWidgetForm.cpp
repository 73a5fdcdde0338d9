#include "SysOptWidgetForm.h"

#include <utility>

#include <QCoreApplication>

namespace Ui {

namespace {

const char kInfoLabelSheet[] = "border-width : 4px; \nborder-radius : 4px;\npadding : 4px;\nfont: 75 14pt \"Arial\";";

QWidget *NewPage(QStackedWidget *stack, const char *name)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(name));
    stack->addWidget(page);
    return page;
}

QLabel *InfoLabel(QWidget *page, const char *name, int width, int height)
{
    auto *label = new QLabel(page);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QLatin1String(kInfoLabelSheet));
    label->setFixedSize(width, height);
    label->setTextFormat(Qt::RichText);
    return label;
}

template <class W>
W *Make(QWidget *page, const char *name)
{
    auto *widget = new W(page);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A label and a field on one row of the page's grid.
void Row(QGridLayout *grid, int row, QWidget *label, QWidget *field)
{
    if (label != nullptr)
        grid->addWidget(label, row, 0);
    if (field != nullptr)
        grid->addWidget(field, row, label != nullptr ? 1 : 0, 1, label != nullptr ? 1 : 2);
}

} // namespace

void CSysOptWidget::setupUi(QWidget *pForm)
{
    if (pForm->objectName().isEmpty())
        pForm->setObjectName(QStringLiteral("CSysOptWidget"));
    verticalLayout = new QVBoxLayout(pForm);
    m_pStackedWidget = new QStackedWidget(pForm);
    m_pStackedWidget->setObjectName(QStringLiteral("m_pStackedWidget"));
    verticalLayout->addWidget(m_pStackedWidget);

    pageSystem = NewPage(m_pStackedWidget, "pageSystem");

    pageGeneral = NewPage(m_pStackedWidget, "pageGeneral");
    auto *general = new QGridLayout(pageGeneral);
    m_pGeneralInfoLabel = InfoLabel(pageGeneral, "m_pGeneralInfoLabel", 580, 70);
    general->addWidget(m_pGeneralInfoLabel, 0, 0, 1, 2);
    m_pChkAutoLogin = Make<Widgetry::CCheckBox>(pageGeneral, "m_pChkAutoLogin");
    Row(general, 1, nullptr, m_pChkAutoLogin);
    labelNetworkPerf = Make<QLabel>(pageGeneral, "labelNetworkPerf");
    m_pRankBtnNetworkPerformance = Make<Widgetry::CSelfDrawnButton>(pageGeneral, "m_pRankBtnNetworkPerformance");
    Row(general, 2, labelNetworkPerf, m_pRankBtnNetworkPerformance);
    labelMaximize = Make<QLabel>(pageGeneral, "labelMaximize");
    m_pCmbMaximization = Make<Widgetry::CComboBox>(pageGeneral, "m_pCmbMaximization");
    Row(general, 3, labelMaximize, m_pCmbMaximization);
    m_pChkAutoSyncTime = Make<Widgetry::CCheckBox>(pageGeneral, "m_pChkAutoSyncTime");
    m_pEditSyncTime = Make<Widgetry::CTimeEdit>(pageGeneral, "m_pEditSyncTime");
    m_pEditSyncTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Row(general, 4, m_pChkAutoSyncTime, m_pEditSyncTime);
    m_pChkEnableDeviceAutoUpgrade = Make<Widgetry::CCheckBox>(pageGeneral, "m_pChkEnableDeviceAutoUpgrade");
    Row(general, 5, nullptr, m_pChkEnableDeviceAutoUpgrade);
    m_pLabelUpgradeServerPort = Make<QLabel>(pageGeneral, "m_pLabelUpgradeServerPort");
    m_pLineEditUpgradeServerPort = Make<Widgetry::CLineEdit>(pageGeneral, "m_pLineEditUpgradeServerPort");
    Row(general, 6, m_pLabelUpgradeServerPort, m_pLineEditUpgradeServerPort);
    m_pChkPromoteRisk = Make<Widgetry::CCheckBox>(pageGeneral, "m_pChkPromoteRisk");
    Row(general, 7, nullptr, m_pChkPromoteRisk);
    general->setRowStretch(8, 1);

    pagePreview = NewPage(m_pStackedWidget, "pagePreview");
    auto *preview = new QGridLayout(pagePreview);
    m_pPreviewInfoLabel = InfoLabel(pagePreview, "m_pPreviewInfoLabel", 580, 70);
    preview->addWidget(m_pPreviewInfoLabel, 0, 0, 1, 2);
    LabelCapture = Make<QLabel>(pagePreview, "LabelCapture");
    m_pCmbPictureFmt = Make<Widgetry::CComboBox>(pagePreview, "m_pCmbPictureFmt");
    Row(preview, 1, LabelCapture, m_pCmbPictureFmt);
    m_pLabelDownloadFileMode = Make<QLabel>(pagePreview, "m_pLabelDownloadFileMode");
    m_pCmbDownloadFileMode = Make<Widgetry::CComboBox>(pagePreview, "m_pCmbDownloadFileMode");
    Row(preview, 2, m_pLabelDownloadFileMode, m_pCmbDownloadFileMode);
    labelDisplayScale = Make<QLabel>(pagePreview, "labelDisplayScale");
    m_pCmbDisplayScale = Make<Widgetry::CComboBox>(pagePreview, "m_pCmbDisplayScale");
    Row(preview, 3, labelDisplayScale, m_pCmbDisplayScale);
    labelPlayPerf = Make<QLabel>(pagePreview, "labelPlayPerf");
    m_pCmbPlayPerformance = Make<Widgetry::CComboBox>(pagePreview, "m_pCmbPlayPerformance");
    Row(preview, 4, labelPlayPerf, m_pCmbPlayPerformance);
    int row = 5;
    const std::pair<Widgetry::CCheckBox **, const char *> boxes[] = {
        {&m_pChkEnableToolbar, "m_pChkEnableToolbar"},
        {&m_pChkEnableWheelControlZoom, "m_pChkEnableWheelControlZoom"},
        {&m_pChkDisconnectMultiStreams, "m_pChkDisconnectMultiStreams"},
        {&m_pChkResumePreview, "m_pChkResumePreview"},
        {&m_pChkHardDecodeEnable, "m_pChkHardDecodeEnable"},
        {&m_pChkAutoChangeStreamType, "m_pChkAutoChangeStreamType"},
        {&m_pChkHighlightArea, "m_pChkHighlightArea"},
        {&m_pChkRule, "m_pChkRule"},
    };
    for (const auto &box : boxes) {
        *box.first = Make<Widgetry::CCheckBox>(pagePreview, box.second);
        Row(preview, row++, nullptr, *box.first);
    }
    preview->setRowStretch(row, 1);

    pageImage = NewPage(m_pStackedWidget, "pageImage");
    auto *image = new QVBoxLayout(pageImage);
    m_pImageInfoLabel = InfoLabel(pageImage, "m_pImageInfoLabel", 560, 60);
    image->addWidget(m_pImageInfoLabel);
    image->addStretch(1);

    pageFile = NewPage(m_pStackedWidget, "pageFile");
    auto *file = new QGridLayout(pageFile);
    m_pFileInfoLabel = InfoLabel(pageFile, "m_pFileInfoLabel", 560, 60);
    file->addWidget(m_pFileInfoLabel, 0, 0, 1, 2);
    label_6 = Make<QLabel>(pageFile, "label_6");
    m_pCmbVideoSavePath = Make<Widgetry::CPathComboBox>(pageFile, "m_pCmbVideoSavePath");
    Row(file, 1, label_6, m_pCmbVideoSavePath);
    label_7 = Make<QLabel>(pageFile, "label_7");
    m_pCmbPicSavePath = Make<Widgetry::CPathComboBox>(pageFile, "m_pCmbPicSavePath");
    Row(file, 2, label_7, m_pCmbPicSavePath);
    label_8 = Make<QLabel>(pageFile, "label_8");
    m_pCmbConfigFileSavePath = Make<Widgetry::CPathComboBox>(pageFile, "m_pCmbConfigFileSavePath");
    Row(file, 3, label_8, m_pCmbConfigFileSavePath);

    pageToolbar = NewPage(m_pStackedWidget, "pageToolbar");
    auto *toolbar = new QVBoxLayout(pageToolbar);
    m_pToolbarInfoLabel = InfoLabel(pageToolbar, "m_pToolbarInfoLabel", 560, 60);
    toolbar->addWidget(m_pToolbarInfoLabel);
    label_21 = Make<QLabel>(pageToolbar, "label_21");
    label_30 = Make<QLabel>(pageToolbar, "label_30");
    m_pListWidgetPreview = Make<Widgetry::CToolIconView>(pageToolbar, "m_pListWidgetPreview");
    label_29 = Make<QLabel>(pageToolbar, "label_29");
    label_31 = Make<QLabel>(pageToolbar, "label_31");
    m_pListWidgetPlayback = Make<Widgetry::CToolIconView>(pageToolbar, "m_pListWidgetPlayback");
    for (QWidget *w : std::initializer_list<QWidget *>{label_21, label_30, m_pListWidgetPreview, label_29, label_31,
                                                       m_pListWidgetPlayback})
        toolbar->addWidget(w);

    for (const char *name : {"pageNwkSet", "pageKey", "pageAlarm", "pageEmail", "pageIntercom", "pageAccessControl",
                             "pageServerAuth"}) {
        QWidget *page = NewPage(m_pStackedWidget, name);
        if (qstrcmp(name, "pageNwkSet") == 0)
            pageNwkSet = page;
        else if (qstrcmp(name, "pageKey") == 0)
            pageKey = page;
        else if (qstrcmp(name, "pageAlarm") == 0)
            pageAlarm = page;
        else if (qstrcmp(name, "pageEmail") == 0)
            pageEmail = page;
        else if (qstrcmp(name, "pageIntercom") == 0)
            pageIntercom = page;
        else if (qstrcmp(name, "pageAccessControl") == 0)
            pageAccessControl = page;
        else
            pageServerAuth = page;
    }

    horizontalLayoutButtons = new QHBoxLayout;
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutButtons->addItem(horizontalSpacer);
    m_pDefaultBtn = Make<Widgetry::CPushButton>(pForm, "m_pDefaultBtn");
    m_pSaveBtn = Make<Widgetry::CPushButton>(pForm, "m_pSaveBtn");
    horizontalLayoutButtons->addWidget(m_pDefaultBtn);
    horizontalLayoutButtons->addWidget(m_pSaveBtn);
    verticalLayout->addLayout(horizontalLayoutButtons);

    retranslateUi(pForm);
}

void CSysOptWidget::retranslateUi(QWidget *pForm)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("CSysOptWidget", text); };
    pForm->setWindowTitle(tr("Form"));
    m_pDefaultBtn->setText(tr("Default"));
    m_pSaveBtn->setText(tr("Save"));
    m_pChkAutoLogin->setText(tr("Automatic Login"));
    labelNetworkPerf->setText(tr("Network Performance:"));
    m_pChkAutoSyncTime->setText(tr("Automatic Synchronize Time:"));
    m_pChkEnableDeviceAutoUpgrade->setText(tr("Automatically detects the latest firmware version"));
    m_pChkPromoteRisk->setText(tr("Promote safety risk when detecting default password"));
    m_pLabelDownloadFileMode->setText(tr("Download File Mode:"));
    m_pChkEnableToolbar->setText(tr("Enable ToolBar"));
    LabelCapture->setText(tr("Capture Mode:"));
    m_pChkEnableWheelControlZoom->setText(tr("Enable Wheel Directly Control The Zoom"));
    m_pChkDisconnectMultiStreams->setText(tr("Disconnect multiple background video connections in single live view"));
    m_pChkResumePreview->setText(tr("Resume Preview before closing"));
    labelDisplayScale->setText(tr("Display Scale:"));
    labelPlayPerf->setText(tr("Play Performance:"));
    m_pChkHardDecodeEnable->setText(tr("Hard Decode Enable"));
    m_pChkAutoChangeStreamType->setText(tr("Auto Change Stream Type"));
    m_pChkHighlightArea->setText(tr("Highlight Motion Detecting Area"));
    m_pChkRule->setText(tr("Display Intelligence Rule"));
    label_6->setText(tr("Video Files Saved to:"));
    label_7->setText(tr("Images Saved to:"));
    label_8->setText(tr("Remote Configuration File Saved to:"));
    label_21->setText(tr("Preview Toolbar:"));
    label_30->setText(tr("Set preview toolbar display and sorting, you can check the icon and drag the position."));
    label_29->setText(tr("Playback Toolbar:"));
    label_31->setText(tr("Set playback toolbar display and sorting, you can check the icon and drag the position."));
}

} // namespace Ui
