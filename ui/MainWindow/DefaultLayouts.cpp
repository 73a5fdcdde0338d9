/*
 * Arranges the window frames and title bars where the built-in layouts apply, and owns the menu
 * bar and the panel frame made for them. Callers hand over their widgets in maps whose integer
 * keys fix each one's place; a key that is absent or null leaves its place out. SetMenus has to
 * come before SortMenus, which picks from the menus stored there. Laying out the main title puts
 * the shared menu bar into that title, which changes who deletes it.
 */
#include "DefaultLayouts.h"

#include <QApplication>
#include <QGridLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "ControlPanel.h"
#include "widgetry/BoxLayouts.h"
#include "widgetry/MenuBar.h"

namespace Talvix {

namespace {

// A widget of ours that outlived its users: deleted while the application
// lives, left alone after it (its window system is gone by then).
template <class T>
void DeleteGuarded(QPointer<T> &widget)
{
    if (!widget.isNull() && QCoreApplication::instance() != nullptr)
        delete widget.data();
    // Needed for the case without an application: the widget is left alive there, so the guarded
    // pointer does not clear itself as it does after a delete.
    widget = nullptr;
}

QWidget *Part(const QMap<int, QWidget *> &parts, int nKey)
{
    return parts.value(nKey, nullptr);
}

// The title bars' box: margins 1, 0, 4, 0, no spacing.
Widgetry::CHBoxLayout *TitleBox(QWidget *pTitle)
{
    auto *box = new Widgetry::CHBoxLayout(pTitle);
    box->setContentsMargins(1, 0, 4, 0);
    box->setSpacing(0);
    return box;
}

void AddCentredLogo(Widgetry::CHBoxLayout *box, QWidget *pLogo)
{
    if (pLogo == nullptr)
        return;
    box->addItem(new Widgetry::CWidgetItem(pLogo, Qt::AlignCenter));
    // The stretch goes to the item just appended: behind a menu bar the count is 2, so index 1
    // gets it.
    box->setStretch(box->count() - 1, 1);
}

} // namespace

void CDefaultClientMainWindowAPI::LayoutMainFrame(QWidget *pFrame, QMap<int, QWidget *> parts, bool bFlag)
{
    if (pFrame == nullptr)
        return;
    QWidget *title = Part(parts, 1);
    QWidget *content = Part(parts, 3);
    if (bFlag) {
        // The grid is switched off before the title is placed by hand, since an active grid would
        // set its own geometry again at the next layout pass. A frame 1024 wide gives a title 1022
        // wide, one pixel free on either side.
        if (!m_pGrid.isNull())
            m_pGrid->setEnabled(false);
        if (title != nullptr)
            title->setGeometry(1, 0, pFrame->width() - 2, 30);
        if (content != nullptr)
            content->hide();
        return;
    }
    // The grid is built once. Later calls with the flag clear only switch it on again and do not
    // look at their parts.
    if (!m_pGrid.isNull()) {
        m_pGrid->setEnabled(true);
        return;
    }
    m_pGrid = new QGridLayout(pFrame);
    m_pGrid->setSpacing(0);
    m_pGrid->setContentsMargins(1, 0, 1, 1);
    if (title != nullptr)
        m_pGrid->addWidget(title, 0, 1, 1, 1);
    if (content != nullptr)
        m_pGrid->addWidget(content, 2, 0, 1, 2);
}

void CDefaultClientMainWindowAPI::LayoutAuxiliaryFrame(QWidget *pFrame, QMap<int, QWidget *> parts)
{
    if (pFrame == nullptr)
        return;
    // A frame can go through here once only, because Qt refuses a second layout on a widget that
    // has one.
    auto *box = new QVBoxLayout(pFrame);
    box->setSpacing(0);
    box->setContentsMargins(1, 0, 1, 1);
    for (int key : {1, 3})
        if (QWidget *part = Part(parts, key))
            box->addWidget(part);
}

CDefaultClientTitleAPI::CDefaultClientTitleAPI() : m_pMenuBar(new Widgetry::CMenuBar)
{
    m_pMenuBar->setMinimumWidth(250);
}

CDefaultClientTitleAPI::~CDefaultClientTitleAPI()
{
    // A menu bar that a title took along has died with it.
    if (!m_pMenuBar.isNull() && m_pMenuBar->parent() == nullptr)
        DeleteGuarded(m_pMenuBar);
}

Widgetry::CMenuBar *CDefaultClientTitleAPI::GetMenuBar() const
{
    return m_pMenuBar.data();
}

void CDefaultClientTitleAPI::SetMenus(QMap<int, QMenu *> menus)
{
    m_menus.clear();
    // The list, not the map's own order, decides the sequence: menus under 2 and 6 reach the bar
    // as 6, 2.
    for (int key : {6, 1, 2, 3, 4, 5}) {
        QMenu *menu = menus.value(key, nullptr);
        if (menu == nullptr)
            continue;
        if (!m_pMenuBar.isNull())
            m_pMenuBar->addMenu(menu);
        m_menus.insert(key, menu);
    }
}

void CDefaultClientTitleAPI::SortMenus(QList<int> order)
{
    if (m_pMenuBar.isNull())
        return;
    m_pMenuBar->clear();
    // Keys without a stored menu are passed over: the order 3, 9, 1 with no menu 9 shows 3, 1. The
    // stored map stays as it is, so a menu left out now can return with a later order.
    for (int key : order)
        if (QMenu *menu = m_menus.value(key, nullptr))
            m_pMenuBar->addMenu(menu);
}

void CDefaultClientTitleAPI::LayoutMainTitle(QWidget *pTitle, QMap<int, QWidget *> parts)
{
    if (pTitle == nullptr)
        return;
    Widgetry::CHBoxLayout *box = TitleBox(pTitle);
    if (!m_pMenuBar.isNull())
        box->addWidget(m_pMenuBar);
    AddCentredLogo(box, Part(parts, 2));
    for (int key : {3, 4}) {
        if (QWidget *part = Part(parts, key)) {
            box->addWidget(part);
            // The gap belongs to the widget before it, so a missing part leaves no double gap.
            // With all present, 5 pixels follow 3 and 4, while 5 and 6 touch.
            box->addSpacerItem(new QSpacerItem(5, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
        }
    }
    for (int key : {5, 6})
        if (QWidget *part = Part(parts, key))
            box->addWidget(part);
}

void CDefaultClientTitleAPI::LayoutAuxiliaryTitle(QWidget *pTitle, QMap<int, QWidget *> parts)
{
    if (pTitle == nullptr)
        return;
    Widgetry::CHBoxLayout *box = TitleBox(pTitle);
    AddCentredLogo(box, Part(parts, 2));
    if (QWidget *buttons = Part(parts, 6)) {
        // Expanding, so that it takes up spare width and keeps the buttons at the right end even
        // without a logo.
        box->addSpacerItem(new QSpacerItem(5, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
        box->addWidget(buttons);
    }
}

CDefaultClientControlPanelAPI::CDefaultClientControlPanelAPI() : m_pPanel(new CPanelFrame(nullptr)) {}

CDefaultClientControlPanelAPI::~CDefaultClientControlPanelAPI()
{
    DeleteGuarded(m_pPanel);
}

QWidget *CDefaultClientControlPanelAPI::GetPanel()
{
    return m_pPanel.data();
}

void CDefaultClientControlPanelAPI::ReleasePanel()
{
    // The panel is made in the constructor alone, so a released one does not come back. The
    // destructor then finds null and does nothing.
    DeleteGuarded(m_pPanel);
}

void CDefaultClientControlPanelAPI::SetControlPanelManager(IControlPanelManager *pManager)
{
    if (!m_pPanel.isNull())
        m_pPanel->SetControlPanelManager(pManager);
}

} // namespace Talvix
