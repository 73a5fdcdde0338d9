#pragma once
// Windows around an object: the parent a new top-level window takes, and the
// independent window a widget belongs to.
#include <QRect>
#include <QString>

class QObject;
class QWidget;

namespace Widgetry {

// The window of a widget; null for an object that is no widget (the
// application object among them), so the new window is a top-level one.
QWidget *GetParentWindow(QObject *pObject);

// The nearest window above the widget (its parent's window, or that one's
// parent's, and so on) whose object name is strName, or any window when
// strName is empty; null when there is none.
QWidget *GetIndependentWindow(QWidget *pWidget, const QString &strName = QString());

// The rectangle moved (not resized, unless it is larger) so that it lies in
// the available area of the widget's screen (the screen under the
// rectangle's centre, else the widget's).
QRect GetAvailableGeometry(const QRect &rect, const QWidget *pWidget);

// Moves a window that is shown, frame and all, so that it stands centred
// over pOver's window, within the available area of the screen. Qt centres a
// dialog itself before the window system has given it a frame (it guesses
// one of 10 by 40 pixels where none comes) and before a layout that grows on
// showing has sized it; a window moved so from its showEvent stands where it
// should. Nothing happens without pOver.
void CenterOverWindow(QWidget *pWindow, const QWidget *pOver);

// Whether the window of pOver shows mostly light panels in its middle, where
// a dialog opened over it stands: such a dialog takes the light look (the
// property "look" set to "light", which the style sheets draw).
bool IsOverLightPanel(QWidget *pOver);

} // namespace Widgetry
