#pragma once
// The form of the system options: a stacked widget of thirteen pages, of
// which the general, preview, image, file and toolbar pages carry the
// controls of the option pages, and the "Default" and "Save" buttons.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "widgetry/CheckBox.h"
#include "widgetry/ComboBox.h"
#include "widgetry/LineEdit.h"
#include "widgetry/PathComboBox.h"
#include "widgetry/PushButton.h"
#include "widgetry/SelfDrawnButton.h"
#include "widgetry/TimeEdit.h"
#include "widgetry/ToolIconView.h"

namespace Ui {

class CSysOptWidget
{
public:
    void setupUi(QWidget *pForm);
    void retranslateUi(QWidget *pForm);

    QVBoxLayout *verticalLayout = nullptr;
    QStackedWidget *m_pStackedWidget = nullptr;
    QWidget *pageSystem = nullptr;
    QWidget *pageGeneral = nullptr;
    QWidget *pagePreview = nullptr;
    QWidget *pageImage = nullptr;
    QWidget *pageFile = nullptr;
    QWidget *pageToolbar = nullptr;
    QWidget *pageNwkSet = nullptr;
    QWidget *pageKey = nullptr;
    QWidget *pageAlarm = nullptr;
    QWidget *pageEmail = nullptr;
    QWidget *pageIntercom = nullptr;
    QWidget *pageAccessControl = nullptr;
    QWidget *pageServerAuth = nullptr;
    QHBoxLayout *horizontalLayoutButtons = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    Widgetry::CPushButton *m_pDefaultBtn = nullptr;
    Widgetry::CPushButton *m_pSaveBtn = nullptr;

    // General.
    QLabel *m_pGeneralInfoLabel = nullptr;
    Widgetry::CCheckBox *m_pChkAutoLogin = nullptr;
    QLabel *labelNetworkPerf = nullptr;
    Widgetry::CSelfDrawnButton *m_pRankBtnNetworkPerformance = nullptr;
    QLabel *labelMaximize = nullptr;
    Widgetry::CComboBox *m_pCmbMaximization = nullptr;
    Widgetry::CCheckBox *m_pChkAutoSyncTime = nullptr;
    Widgetry::CTimeEdit *m_pEditSyncTime = nullptr;
    Widgetry::CCheckBox *m_pChkEnableDeviceAutoUpgrade = nullptr;
    QLabel *m_pLabelUpgradeServerPort = nullptr;
    Widgetry::CLineEdit *m_pLineEditUpgradeServerPort = nullptr;
    Widgetry::CCheckBox *m_pChkPromoteRisk = nullptr;

    // Preview, with the image page's controls.
    QLabel *m_pPreviewInfoLabel = nullptr;
    QLabel *m_pLabelDownloadFileMode = nullptr;
    Widgetry::CComboBox *m_pCmbDownloadFileMode = nullptr;
    Widgetry::CCheckBox *m_pChkEnableToolbar = nullptr;
    QLabel *LabelCapture = nullptr;
    Widgetry::CComboBox *m_pCmbPictureFmt = nullptr;
    Widgetry::CCheckBox *m_pChkEnableWheelControlZoom = nullptr;
    Widgetry::CCheckBox *m_pChkDisconnectMultiStreams = nullptr;
    Widgetry::CCheckBox *m_pChkResumePreview = nullptr;
    QLabel *labelDisplayScale = nullptr;
    Widgetry::CComboBox *m_pCmbDisplayScale = nullptr;
    QLabel *labelPlayPerf = nullptr;
    Widgetry::CComboBox *m_pCmbPlayPerformance = nullptr;
    Widgetry::CCheckBox *m_pChkHardDecodeEnable = nullptr;
    Widgetry::CCheckBox *m_pChkAutoChangeStreamType = nullptr;
    Widgetry::CCheckBox *m_pChkHighlightArea = nullptr;
    Widgetry::CCheckBox *m_pChkRule = nullptr;

    // Image.
    QLabel *m_pImageInfoLabel = nullptr;

    // File.
    QLabel *m_pFileInfoLabel = nullptr;
    QLabel *label_6 = nullptr;
    Widgetry::CPathComboBox *m_pCmbVideoSavePath = nullptr;
    QLabel *label_7 = nullptr;
    Widgetry::CPathComboBox *m_pCmbPicSavePath = nullptr;
    QLabel *label_8 = nullptr;
    Widgetry::CPathComboBox *m_pCmbConfigFileSavePath = nullptr;

    // Toolbar.
    QLabel *m_pToolbarInfoLabel = nullptr;
    QLabel *label_21 = nullptr;
    QLabel *label_30 = nullptr;
    Widgetry::CToolIconView *m_pListWidgetPreview = nullptr;
    QLabel *label_29 = nullptr;
    QLabel *label_31 = nullptr;
    Widgetry::CToolIconView *m_pListWidgetPlayback = nullptr;
};

} // namespace Ui
