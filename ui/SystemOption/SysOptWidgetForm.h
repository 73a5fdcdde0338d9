/*
 * Gives the window and its option pages one shared set of pointers to the controls. They start as
 * null, are filled by setupUi and are then read directly, with no accessors between.
 */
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

// Has no destructor because it owns nothing: the widgets go with their Qt parents, and a copy of
// the form would point to the same widgets.
class CSysOptWidget
{
public:
    // Must run before any of the pointers below is used.
    void setupUi(QWidget *pForm);
    // Replaces texts only; values, checks and selections stay as they are.
    void retranslateUi(QWidget *pForm);

    QVBoxLayout *verticalLayout = nullptr;
    QStackedWidget *m_pStackedWidget = nullptr;
    // CSystemOptionWidget takes the general, preview, image, file and toolbar pages out of the
    // stack, so afterwards their pointers must be used rather than stack indexes.
    QWidget *pageSystem = nullptr, *pageGeneral = nullptr, *pagePreview = nullptr,
            *pageImage = nullptr, *pageFile = nullptr, *pageToolbar = nullptr,
            *pageNwkSet = nullptr, *pageKey = nullptr, *pageAlarm = nullptr, *pageEmail = nullptr,
            *pageIntercom = nullptr, *pageAccessControl = nullptr, *pageServerAuth = nullptr;
    QHBoxLayout *horizontalLayoutButtons = nullptr;
    // A spacer is no QObject and has no parent; the layout that holds it deletes it. Whoever
    // removes it from one layout has to add it to another or delete it.
    QSpacerItem *horizontalSpacer = nullptr;
    Widgetry::CPushButton *m_pDefaultBtn = nullptr, *m_pSaveBtn = nullptr;

    // General.
    QLabel *m_pGeneralInfoLabel = nullptr, *labelNetworkPerf = nullptr, *labelMaximize = nullptr,
           *m_pLabelUpgradeServerPort = nullptr;
    Widgetry::CCheckBox *m_pChkAutoLogin = nullptr, *m_pChkAutoSyncTime = nullptr,
                        *m_pChkEnableDeviceAutoUpgrade = nullptr, *m_pChkPromoteRisk = nullptr;
    Widgetry::CSelfDrawnButton *m_pRankBtnNetworkPerformance = nullptr;
    Widgetry::CComboBox *m_pCmbMaximization = nullptr;
    // Shares its row with m_pChkAutoSyncTime, which stands in the label column.
    Widgetry::CTimeEdit *m_pEditSyncTime = nullptr;
    Widgetry::CLineEdit *m_pLineEditUpgradeServerPort = nullptr;

    // Preview, with the image page's controls.
    QLabel *m_pPreviewInfoLabel = nullptr, *m_pLabelDownloadFileMode = nullptr,
           *LabelCapture = nullptr, *labelDisplayScale = nullptr, *labelPlayPerf = nullptr;
    // m_pCmbDisplayScale and m_pCmbPlayPerformance are laid out on the preview page, although the
    // image page's description speaks of them.
    Widgetry::CComboBox *m_pCmbDownloadFileMode = nullptr, *m_pCmbPictureFmt = nullptr,
                        *m_pCmbDisplayScale = nullptr, *m_pCmbPlayPerformance = nullptr;
    Widgetry::CCheckBox *m_pChkEnableToolbar = nullptr, *m_pChkEnableWheelControlZoom = nullptr,
                        *m_pChkDisconnectMultiStreams = nullptr, *m_pChkResumePreview = nullptr,
                        *m_pChkHardDecodeEnable = nullptr, *m_pChkAutoChangeStreamType = nullptr,
                        *m_pChkHighlightArea = nullptr, *m_pChkRule = nullptr;

    // Image.
    QLabel *m_pImageInfoLabel = nullptr;

    // File.
    QLabel *m_pFileInfoLabel = nullptr, *label_6 = nullptr, *label_7 = nullptr, *label_8 = nullptr;
    Widgetry::CPathComboBox *m_pCmbVideoSavePath = nullptr, *m_pCmbPicSavePath = nullptr,
                            *m_pCmbConfigFileSavePath = nullptr;

    // Toolbar.
    QLabel *m_pToolbarInfoLabel = nullptr, *label_21 = nullptr, *label_30 = nullptr,
           *label_29 = nullptr, *label_31 = nullptr;
    // Both are placed straight in the toolbar page's vertical layout, each under its own heading
    // and hint.
    Widgetry::CToolIconView *m_pListWidgetPreview = nullptr, *m_pListWidgetPlayback = nullptr;
};

} // namespace Ui
