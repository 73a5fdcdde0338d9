#pragma once
// Run aid: with TALVIX_QUIT_AFTER_START naming a folder, a run never waits
// for the operator. Each window that would wait (the port dialog, the
// screen-size question, a message box, the login window, the main window) is
// closed as the operator would close it once it is painted: a dialog as its
// cancel or close button does, the main window by quitting the normal way.
// The first one of the run is recorded: "started.png" (a grab of the
// screen) and "started.txt" (the window's text) in that folder. Every
// window's text is printed.
#include <functional>

#include <QString>

class QWidget;

namespace Talvix {

class CRunAid
{
public:
    static constexpr const char *kQuitAfterStartVariable = "TALVIX_QUIT_AFTER_START";

    // Does nothing unless the variable names a folder. close ends the
    // window; without one the application quits.
    static void CloseAfterFirstPaint(QWidget *pWindow, const std::function<QString()> &text,
                                     const std::function<void()> &close = std::function<void()>());
};

} // namespace Talvix
