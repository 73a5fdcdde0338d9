#include "DeviceAndSystemMgr.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>

#include "SystemOptionWidget.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"

namespace Ui {

namespace {
QPushButton *Button(QWidget *parent, const char *name, int minWidth, int maxWidth)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(minWidth, 40);
    button->setMaximumSize(maxWidth, 40);
    return button;
}
} // namespace

void DeviceAndSystemMgr::setupUi(QWidget *pForm)
{
    pForm->setObjectName(QStringLiteral("DeviceAndSystemMgr"));
    pForm->setWindowTitle(QStringLiteral("Form"));
    auto *main = new QHBoxLayout(pForm);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    m_leftwidget = new QWidget(pForm);
    m_leftwidget->setObjectName(QStringLiteral("m_leftwidget"));
    m_leftwidget->setFixedWidth(140);
    // The column's light panel sets its dark and red buttons apart; without
    // margins their rows (up to 144 pixels) are not cut by the column. A
    // row's three buttons meet square: rounded corners showed as dots
    // between them.
    m_leftwidget->setStyleSheet(
        QStringLiteral("QWidget#m_leftwidget, QWidget#m_GuidWidget { background-color: #f0efef; }"
                       "QWidget#m_GuidWidget QPushButton { border-radius: 0; }"));
    auto *left = new QVBoxLayout(m_leftwidget);
    left->setContentsMargins(0, 0, 0, 0);
    m_MgrLabel = new QPushButton(m_leftwidget);
    m_MgrLabel->setObjectName(QStringLiteral("m_MgrLabel"));
    m_MgrLabel->setFixedSize(30, 30);
    left->addWidget(m_MgrLabel);
    m_GuidWidget = new QWidget(m_leftwidget);
    m_GuidWidget->setObjectName(QStringLiteral("m_GuidWidget"));
    auto *rows = new QVBoxLayout(m_GuidWidget);
    rows->setContentsMargins(0, 0, 0, 0);
    const auto row = [this, rows](QPushButton *icon, QPushButton *space, QPushButton *button) {
        auto *layout = new QHBoxLayout;
        layout->setSpacing(0);
        for (QPushButton *b : {icon, space, button})
            layout->addWidget(b);
        rows->addLayout(layout);
    };
    m_DeviceMgrWidgetBtnIcon = Button(m_GuidWidget, "m_DeviceMgrWidgetBtnIcon", 51, 55);
    // The narrow joints between a row's picture and its text show no text:
    // a designer default there showed as a stray glyph.
    m_DevBtnSpace1 = Button(m_GuidWidget, "m_DevBtnSpace1", 7, 7);
    m_DeviceMgrWidgetBtn = Button(m_GuidWidget, "m_DeviceMgrWidgetBtn", 82, 82);
    row(m_DeviceMgrWidgetBtnIcon, m_DevBtnSpace1, m_DeviceMgrWidgetBtn);
    m_SystemMgrWidgetBtnIcon = Button(m_GuidWidget, "m_SystemMgrWidgetBtnIcon", 51, 51);
    m_DevBtnSpace2 = Button(m_GuidWidget, "m_DevBtnSpace2", 7, 7);
    m_SystemMgrWidgetBtn = Button(m_GuidWidget, "m_SystemMgrWidgetBtn", 80, 82);
    row(m_SystemMgrWidgetBtnIcon, m_DevBtnSpace2, m_SystemMgrWidgetBtn);
    left->addWidget(m_GuidWidget);
    left->addItem(new QSpacerItem(17, 278, QSizePolicy::Minimum, QSizePolicy::Expanding));
    main->addWidget(m_leftwidget);

    m_LayoutWidget = new QWidget(pForm);
    m_LayoutWidget->setObjectName(QStringLiteral("m_LayoutWidget"));
    m_LayoutWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *pages = new QHBoxLayout(m_LayoutWidget);
    pages->setSpacing(0);
    pages->setContentsMargins(0, 0, 0, 0);
    m_Devwidget = new QWidget(m_LayoutWidget);
    m_Devwidget->setObjectName(QStringLiteral("m_Devwidget"));
    // The whole page is light, as the column and the options beside it: the
    // device page's panels and lists too; its buttons keep the program's red.
    m_Devwidget->setStyleSheet(QStringLiteral(
        "QWidget#m_Devwidget, QWidget#m_Devwidget QWidget { color: #1e1e1e; background-color: #fafafa; }"
        "QWidget#m_Devwidget QAbstractItemView { background-color: white; border: 1px solid #b4b4b4; }"
        // A list shows the focus on its frame, as the fields do: its rows
        // look the same with the focus elsewhere.
        "QWidget#m_Devwidget QAbstractItemView:focus { border-color: rgb(200, 40, 48); }"
        "QWidget#m_Devwidget QHeaderView::section { color: #1e1e1e; background-color: #f0efef; border: none;"
        " border-right: 1px solid #c8c8c8; border-bottom: 1px solid #c8c8c8; padding: 2px 4px; }"
        "QWidget#m_Devwidget QPushButton { color: white; background-color: rgb(200, 40, 48); }"
        "QWidget#m_Devwidget QPushButton:hover { background-color: rgb(220, 50, 58); }"));
    m_Systemwidget = new QWidget(m_LayoutWidget);
    m_Systemwidget->setObjectName(QStringLiteral("m_Systemwidget"));
    pages->addWidget(m_Devwidget);
    pages->addWidget(m_Systemwidget);
    main->addWidget(m_LayoutWidget, 1);
}

} // namespace Ui

namespace Talvix {

namespace {

void PlaceIn(QWidget *pContainer, QWidget *pPage)
{
    auto *layout = new QVBoxLayout(pContainer);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    if (pPage != nullptr)
        layout->addWidget(pPage);
}

} // namespace

CDeviceAndSystemMgr::CDeviceAndSystemMgr(QWidget *pDeviceWidget, CSystemOptionWidget *pSystemWidget, QWidget *pParent)
    : QWidget(pParent), m_pDeviceWidget(pDeviceWidget), m_pSystemWidget(pSystemWidget)
{
    ui.setupUi(this);
    ui.m_DeviceMgrWidgetBtn->setText(tr("Device"));
    ui.m_SystemMgrWidgetBtn->setText(tr("System"));
    const QString pictures = QStringLiteral(":/Talvix/Navigate/Images/Public/Component/Navigate/");
    ui.m_DeviceMgrWidgetBtnIcon->setIcon(QIcon(pictures + QStringLiteral("Device.png")));
    ui.m_SystemMgrWidgetBtnIcon->setIcon(QIcon(pictures + QStringLiteral("SystemOption.png")));
    // The fold button shows what it folds: the rows of a menu.
    ui.m_MgrLabel->setIcon(QIcon(QStringLiteral(":/Talvix/Menu/Images/System/Menu/MenuTabnor.png")));
    for (QPushButton *button : {ui.m_DeviceMgrWidgetBtnIcon, ui.m_SystemMgrWidgetBtnIcon, ui.m_MgrLabel})
        button->setIconSize(QSize(22, 22));
    PlaceIn(ui.m_Devwidget, pDeviceWidget);
    PlaceIn(ui.m_Systemwidget, pSystemWidget);
    ui.m_Devwidget->show();
    ui.m_Systemwidget->hide();
    connect(ui.m_MgrLabel, &QPushButton::clicked, this, &CDeviceAndSystemMgr::OnShowOrHidenGuid);
    for (QPushButton *button : {ui.m_DeviceMgrWidgetBtn, ui.m_DevBtnSpace1, ui.m_DeviceMgrWidgetBtnIcon})
        connect(button, &QPushButton::clicked, this, &CDeviceAndSystemMgr::OnShowDeviceWidget);
    for (QPushButton *button : {ui.m_SystemMgrWidgetBtnIcon, ui.m_SystemMgrWidgetBtn, ui.m_DevBtnSpace2})
        connect(button, &QPushButton::clicked, this, &CDeviceAndSystemMgr::OnShowSystemWidget);
    // A row is one entry for the keyboard: its text part takes the focus,
    // the picture and the joint take clicks only.
    for (QPushButton *button :
         {ui.m_DeviceMgrWidgetBtnIcon, ui.m_DevBtnSpace1, ui.m_SystemMgrWidgetBtnIcon, ui.m_DevBtnSpace2})
        button->setFocusPolicy(Qt::NoFocus);
    if (pSystemWidget != nullptr)
        connect(this, &CDeviceAndSystemMgr::SysOptReload, pSystemWidget, &CSystemOptionWidget::Reload);
    SetButtonColours(true);
}

CDeviceAndSystemMgr::~CDeviceAndSystemMgr()
{
    // The device page is the plug-in's: never deleted here.
    if (!m_pDeviceWidget.isNull() && m_pDeviceWidget->parentWidget() == ui.m_Devwidget)
        m_pDeviceWidget->setParent(nullptr);
}

int CDeviceAndSystemMgr::GetCurrentPage() const
{
    return ui.m_Devwidget->isVisibleTo(const_cast<CDeviceAndSystemMgr *>(this)) ? 2 : 3;
}

void CDeviceAndSystemMgr::ShowPage(int nPage)
{
    if (nPage == 2)
        OnShowDeviceWidget();
    else
        OnShowSystemWidget();
}

void CDeviceAndSystemMgr::OnShowDeviceWidget()
{
    if (!ui.m_Devwidget->isHidden())
        return;
    if (!m_pSystemWidget.isNull() && !m_pSystemWidget->OnClose())
        return;
    SetButtonColours(true);
    ui.m_Devwidget->show();
    ui.m_Systemwidget->hide();
}

void CDeviceAndSystemMgr::OnShowSystemWidget()
{
    if (!ui.m_Systemwidget->isHidden())
        return;
    emit SysOptReload();
    SetButtonColours(false);
    ui.m_Devwidget->hide();
    ui.m_Systemwidget->show();
}

void CDeviceAndSystemMgr::OnShowOrHidenGuid()
{
    ui.m_GuidWidget->setVisible(ui.m_GuidWidget->isHidden());
}

void CDeviceAndSystemMgr::SetButtonColours(bool bDevicePage)
{
    const auto item = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientConfig(
        ViewBroker::CClientConfigManager::kKeySkin);
    const QString skin = item ? item->GetValue() : QStringLiteral("BlackRedSkin");
    QString active, other;
    // Faces light enough for the focus's black edge (3:1 and more) and dark
    // enough for their light text (4.5:1) and against the light column.
    if (skin == QLatin1String("BlackRedSkin")) {
        active = QStringLiteral("200, 40, 48");
        other = QStringLiteral("98, 102, 106");
    } else if (skin == QLatin1String("GreyRedSkin")) {
        active = QStringLiteral("104, 103, 104");
        other = QStringLiteral("139, 139, 139");
    } else {
        return;
    }
    // The edge lies on the face, unseen until the button has the focus.
    const QString sheet = QStringLiteral("QPushButton{background-color:rgb(%1);color:rgb(235, 235, 235);"
                                         "border:2px solid transparent;}"
                                         "QPushButton:focus{border-color:black;}");
    for (QPushButton *button : {ui.m_DeviceMgrWidgetBtnIcon, ui.m_DevBtnSpace1, ui.m_DeviceMgrWidgetBtn})
        button->setStyleSheet(sheet.arg(bDevicePage ? active : other));
    for (QPushButton *button : {ui.m_SystemMgrWidgetBtnIcon, ui.m_DevBtnSpace2, ui.m_SystemMgrWidgetBtn})
        button->setStyleSheet(sheet.arg(bDevicePage ? other : active));
}

} // namespace Talvix
